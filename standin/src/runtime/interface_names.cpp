/*
 * Translates interface identifiers into the short names used in the log. A lookup walks a constant
 * table from the top and compares whole GUIDs; an identifier that is not listed gives null, which
 * callers must expect.
 */
#include "runtime/interface_names.h"

#include <iterator>

#include "platform/abi/deployment.h"
#include "platform/abi/foundation.h"
#include "platform/abi/launcher.h"

namespace standin {
namespace {

using namespace kelvo::abi;  // NOLINT(google-build-using-namespace): a table of its names

// Holds a reference to the identifier, not a copy, so an entry may only name a GUID that lives as
// long as the table.
struct NamedInterface {
    const GUID& iid;
    const char* name;
};

// Each instantiation of a generic interface has its own identifier and so needs its own row: the
// iterables of Uri and of String are separate entries.
const NamedInterface kNames[] = {
    {kIid<IActivationFactory>, "IActivationFactory"},
    {kIid<IAsyncInfo>, "IAsyncInfo"},
    {kIid<IUriRuntimeClass>, "IUriRuntimeClass"},
    {kIid<IUriRuntimeClassFactory>, "IUriRuntimeClassFactory"},
    {kIid<IIterable<IUriRuntimeClass*>>, "IIterable<Uri>"},
    {kIid<IIterator<IUriRuntimeClass*>>, "IIterator<Uri>"},
    {kIid<IIterable<HSTRING>>, "IIterable<String>"},
    {kIid<IIterator<HSTRING>>, "IIterator<String>"},
    {kIid<IDeploymentResult>, "IDeploymentResult"},
    {kIid<IDeploymentOperation>, "IDeploymentOperation"},
    {kIid<IPackage>, "IPackage"},
    {kIid<IPackageUserInformation>, "IPackageUserInformation"},
    {kIid<IIterable<IPackage*>>, "IIterable<Package>"},
    {kIid<IIterator<IPackage*>>, "IIterator<Package>"},
    {kIid<IIterable<IPackageUserInformation*>>, "IIterable<PackageUserInformation>"},
    {kIid<IIterator<IPackageUserInformation*>>, "IIterator<PackageUserInformation>"},
    {kIid<IPackageManager>, "IPackageManager"},
    {kIid<IPackageManager2>, "IPackageManager2"},
    {kIid<IPackageManager6>, "IPackageManager6"},
    {kIid<IPackageManager8>, "IPackageManager8"},
    {kIid<ILaunchOperation>, "ILaunchOperation"},
    {kIid<ILauncherStatics>, "ILauncherStatics"},
};

}  // namespace

// The name returned is a string literal: it stays valid and must not be freed.
const char* PlatformInterfaceName(const GUID& iid) noexcept {
    for (const NamedInterface& named : kNames)
        if (named.iid == iid) return named.name;
    return nullptr;
}

}  // namespace standin

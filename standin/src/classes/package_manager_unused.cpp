// Requests of the package manager that the library never makes: refused as not implemented.
#include "classes/package_manager.h"

#include "classes/package_manager_requests.h"

namespace standin::classes {

// The parameters are unnamed because none is read. The URI list is not walked and the operation
// pointer is not written, so a caller's variable keeps whatever it held, and the caller has to
// test the HRESULT before using it.
HRESULT PackageManager::UpdatePackageAsync(kelvo::abi::IUriRuntimeClass*, kelvo::abi::UriIterable*,
                                           kelvo::abi::DeploymentOptions,
                                           kelvo::abi::IDeploymentOperation**) {
    // The text is the name the call log gets, made of interface and method. It is also all that is
    // passed on, so the record cannot show which package was asked for.
    return RefuseNotImplemented("IPackageManager.UpdatePackageAsync");
}

// A null operation pointer is not told apart here: it gets the same refusal as a good one, not
// E_POINTER.
HRESULT PackageManager::RegisterPackageAsync(kelvo::abi::IUriRuntimeClass*,
                                             kelvo::abi::UriIterable*,
                                             kelvo::abi::DeploymentOptions,
                                             kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager.RegisterPackageAsync");
}

// The refusal is an error and not an empty collection, so a caller cannot take it for a repository
// without packages.
HRESULT PackageManager::FindPackages(kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackages");
}

// The identifier is not examined, so an empty, malformed or unknown one gets the same answer.
HRESULT PackageManager::FindPackagesByUserSecurityId(HSTRING, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackagesByUserSecurityId");
}

HRESULT PackageManager::FindPackagesByNamePublisher(HSTRING, HSTRING,
                                                    kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackagesByNamePublisher");
}

// Three HSTRINGs in a row look alike to the compiler, so it would not notice two of them
// exchanged. Their order has to be checked against the interface before any of them is read.
HRESULT PackageManager::FindPackagesByUserSecurityIdNamePublisher(HSTRING, HSTRING, HSTRING,
                                                                  kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackagesByUserSecurityIdNamePublisher");
}

// There is no result pointer here, so the HRESULT is the whole answer, and the package's state
// stays as it was.
HRESULT PackageManager::SetPackageState(HSTRING, kelvo::abi::PackageState) {
    return RefuseNotImplemented("IPackageManager.SetPackageState");
}

// The request fails within the call itself. Unlike a request that goes through StartDeployment, it
// makes no operation object, so there is no completion to wait for.
HRESULT PackageManager::CleanupPackageForUserAsync(HSTRING, HSTRING,
                                                   kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager.CleanupPackageForUserAsync");
}

HRESULT PackageManager::FindPackagesByPackageFamilyName(HSTRING, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackagesByPackageFamilyName");
}

HRESULT PackageManager::StagePackageWithOptionsAsync(kelvo::abi::IUriRuntimeClass*,
                                                     kelvo::abi::UriIterable*,
                                                     kelvo::abi::DeploymentOptions,
                                                     kelvo::abi::IDeploymentOperation**) {
    // The prefix changes to IPackageManager2 here. It names the interface that the method is
    // logged under, not the class, so a method moved or copied within these definitions needs its
    // prefix checked too.
    return RefuseNotImplemented("IPackageManager2.StagePackageWithOptionsAsync");
}

HRESULT PackageManager::FindPackagesWithPackageTypes(kelvo::abi::PackageTypes,
                                                     kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager2.FindPackagesWithPackageTypes");
}

// The package types are not looked at, so no combination of them turns the refusal into a result.
HRESULT PackageManager::FindPackagesByUserSecurityIdWithPackageTypes(
    HSTRING, kelvo::abi::PackageTypes, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager2.FindPackagesByUserSecurityIdWithPackageTypes");
}

HRESULT PackageManager::FindPackagesByNamePublisherWithPackageTypes(HSTRING, HSTRING,
                                                                    kelvo::abi::PackageTypes,
                                                                    kelvo::abi::PackageIterable**) {
    // This differs from the name logged by FindPackagesByNamePublisher in both the interface
    // number and the suffix, which keeps the two requests apart in the log.
    return RefuseNotImplemented("IPackageManager2.FindPackagesByNamePublisherWithPackageTypes");
}

HRESULT PackageManager::FindPackagesByUserSecurityIdNamePublisherWithPackageTypes(
    HSTRING, HSTRING, HSTRING, kelvo::abi::PackageTypes, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented(
        "IPackageManager2.FindPackagesByUserSecurityIdNamePublisherWithPackageTypes");
}

HRESULT PackageManager::FindPackagesByPackageFamilyNameWithPackageTypes(
    HSTRING, kelvo::abi::PackageTypes, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager2.FindPackagesByPackageFamilyNameWithPackageTypes");
}

// Two HSTRINGs come before the types here, while FindPackagesByPackageFamilyNameWithPackageTypes
// has one; the longer name in the log tells the two apart.
HRESULT PackageManager::FindPackagesByUserSecurityIdPackageFamilyNameWithPackageTypes(
    HSTRING, HSTRING, kelvo::abi::PackageTypes, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented(
        "IPackageManager2.FindPackagesByUserSecurityIdPackageFamilyNameWithPackageTypes");
}

HRESULT PackageManager::StageUserDataAsync(HSTRING, kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager2.StageUserDataAsync");
}

// The IInspectable is neither queried nor retained, so its reference count is the same after the
// call as before.
HRESULT PackageManager::AddPackageByAppInstallerFileAsync(kelvo::abi::IUriRuntimeClass*, UINT32,
                                                          IInspectable*,
                                                          kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.AddPackageByAppInstallerFileAsync");
}

// This is refused on its own and does not forward to AddPackageByAppInstallerFileAsync, so giving
// that method real work would leave this one refusing.
HRESULT PackageManager::RequestAddPackageByAppInstallerFileAsync(
    kelvo::abi::IUriRuntimeClass*, UINT32, IInspectable*, kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.RequestAddPackageByAppInstallerFileAsync");
}

// The long parameter list stays although nothing in it is read, because the definition has to
// match the method's declaration in the class.
HRESULT PackageManager::AddPackageToVolumeAndRelatedSetAsync(
    kelvo::abi::IUriRuntimeClass*, kelvo::abi::UriIterable*, kelvo::abi::DeploymentOptions,
    IInspectable*, kelvo::abi::StringIterable*, kelvo::abi::UriIterable*, kelvo::abi::UriIterable*,
    kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.AddPackageToVolumeAndRelatedSetAsync");
}

HRESULT PackageManager::StagePackageToVolumeAndRelatedSetAsync(
    kelvo::abi::IUriRuntimeClass*, kelvo::abi::UriIterable*, kelvo::abi::DeploymentOptions,
    IInspectable*, kelvo::abi::StringIterable*, kelvo::abi::UriIterable*, kelvo::abi::UriIterable*,
    kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.StagePackageToVolumeAndRelatedSetAsync");
}

// This takes one URI list fewer than the two related-set requests above, so their parameter lists
// cannot be copied here unchanged.
HRESULT PackageManager::RequestAddPackageAsync(kelvo::abi::IUriRuntimeClass*,
                                               kelvo::abi::UriIterable*,
                                               kelvo::abi::DeploymentOptions, IInspectable*,
                                               kelvo::abi::StringIterable*,
                                               kelvo::abi::UriIterable*,
                                               kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.RequestAddPackageAsync");
}

}  // namespace standin::classes

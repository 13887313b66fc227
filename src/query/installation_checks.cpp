// Is a package installed: by full name for the calling user or any user, by family name for the
// calling user. The existence of a package object, or the number of them, is the answer;
// nothing of the objects is read.
#include "platform/collection.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"
#include "query/installation_queries.h"

namespace kelvo {
namespace {

// The platform reads the empty user security identifier as the calling user.
constexpr HSTRING kCallingUser = nullptr;

}  // namespace

ResultCode FindInstalledPackage(const Char* packageFullName, bool forCurrentUser,
                                std::uint8_t* installed) {
    const PlatformString name = MakePlatformString(packageFullName);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::IPackage> package;
    if (forCurrentUser)
        Check(manager->FindPackageByUserSecurityIdPackageFullName(kCallingUser, name.Get(),
                                                                  package.Put()));
    else
        Check(manager->FindPackageByPackageFullName(name.Get(), package.Put()));
    if (package) *installed = 1;
    return ResultCode::Success;
}

ResultCode FindInstalledFamily(const Char* packageFamilyName, std::uint8_t* installed) {
    const PlatformString name = MakePlatformString(packageFamilyName);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::PackageIterable> packages;
    Check(manager->FindPackagesByUserSecurityIdPackageFamilyName(kCallingUser, name.Get(),
                                                                 packages.Put()));
    if (CountElements(*packages.Get()) > 0) *installed = 1;
    return ResultCode::Success;
}

}  // namespace kelvo

// Queries of the package manager: not modelled yet.
#include "classes/package_manager.h"
#include "classes/package_manager_requests.h"

namespace standin::classes {

HRESULT PackageManager::FindUsers(HSTRING, kelvo::abi::PackageUserIterable**) {
    return RefuseNotImplemented("IPackageManager.FindUsers");
}

HRESULT PackageManager::FindPackageByPackageFullName(HSTRING, kelvo::abi::IPackage**) {
    return RefuseNotImplemented("IPackageManager.FindPackageByPackageFullName");
}

HRESULT PackageManager::FindPackagesByUserSecurityIdPackageFamilyName(
    HSTRING, HSTRING, kelvo::abi::PackageIterable**) {
    return RefuseNotImplemented("IPackageManager.FindPackagesByUserSecurityIdPackageFamilyName");
}

HRESULT PackageManager::FindPackageByUserSecurityIdPackageFullName(HSTRING, HSTRING,
                                                                   kelvo::abi::IPackage**) {
    return RefuseNotImplemented("IPackageManager.FindPackageByUserSecurityIdPackageFullName");
}

}  // namespace standin::classes

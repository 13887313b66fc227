// Deployment requests of the package manager beyond the add: not modelled yet.
#include "classes/package_manager.h"
#include "classes/package_manager_requests.h"

namespace standin::classes {

HRESULT PackageManager::RemovePackageAsync(HSTRING, kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager.RemovePackageAsync");
}

HRESULT PackageManager::StagePackageAsync(kelvo::abi::IUriRuntimeClass*, kelvo::abi::UriIterable*,
                                          kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager.StagePackageAsync");
}

HRESULT PackageManager::RemovePackageWithOptionsAsync(HSTRING, kelvo::abi::RemovalOptions,
                                                      kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager2.RemovePackageWithOptionsAsync");
}

HRESULT PackageManager::RegisterPackageByFullNameAsync(HSTRING, kelvo::abi::StringIterable*,
                                                       kelvo::abi::DeploymentOptions,
                                                       kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager2.RegisterPackageByFullNameAsync");
}

HRESULT PackageManager::ProvisionPackageForAllUsersAsync(HSTRING,
                                                         kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager6.ProvisionPackageForAllUsersAsync");
}

HRESULT PackageManager::DeprovisionPackageForAllUsersAsync(HSTRING,
                                                           kelvo::abi::IDeploymentOperation**) {
    return RefuseNotImplemented("IPackageManager8.DeprovisionPackageForAllUsersAsync");
}

}  // namespace standin::classes

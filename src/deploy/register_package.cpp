#include "deploy/deployment_requests.h"
#include "outcome/finish_step.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"
#include "platform/uri.h"

namespace kelvo {

// The package must already be on the machine; it and its dependencies are named by full name.
ResultCode RegisterPackage(const Char* packageFullName,
                           const Char* const* dependencyPackageFullNames,
                           std::int32_t deploymentOptions, Event& completedEvent,
                           std::uint32_t* errorCode, Char** errorText) {
    const auto dependencies = MakeStringList(dependencyPackageFullNames);
    const PlatformString fullName = MakePlatformString(packageFullName);
    const auto manager = ActivatePackageManager();
    // Registration by full name belongs to this second interface; a Windows without it ends the
    // request here with E_NOINTERFACE, before any operation exists.
    const auto manager2 = manager.As<abi::IPackageManager2>();
    ComPtr<abi::IDeploymentOperation> registration;
    Check(manager2->RegisterPackageByFullNameAsync(fullName.Get(), dependencies.Get(),
                                                   ToDeploymentOptions(deploymentOptions),
                                                   registration.Put()));
    return FinishStep(registration.Get(), completedEvent, errorCode, errorText);
}

}  // namespace kelvo

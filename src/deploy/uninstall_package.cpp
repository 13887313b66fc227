#include "deploy/deployment_requests.h"
#include "outcome/finish_step.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"

namespace kelvo {

// The form of the removal without options: for the calling user only.
ResultCode UninstallPackage(const Char* packageFullName, Event& completedEvent,
                            std::uint32_t* errorCode, Char** errorText) {
    const PlatformString fullName = MakePlatformString(packageFullName);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::IDeploymentOperation> removal;
    Check(manager->RemovePackageAsync(fullName.Get(), removal.Put()));
    return FinishStep(removal.Get(), completedEvent, errorCode, errorText);
}

}  // namespace kelvo

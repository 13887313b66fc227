#include "deploy/deployment_requests.h"
#include "outcome/finish_step.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"

namespace kelvo {

// Deprovisions the family, then removes the package for every user. The removal runs whatever
// the deprovisioning reported; its outcome overwrites that one only where the collection writes.
// A removal that cannot start leaves the request unfinished: Failure, over the deprovisioning's
// code and text (or 0 and null).
ResultCode UninstallPackageForAllUsers(const Char* packageFullName, const Char* packageFamilyName,
                                       Event& completedEvent, std::uint32_t* errorCode,
                                       Char** errorText) {
    const PlatformString fullName = MakePlatformString(packageFullName);
    const PlatformString familyName = MakePlatformString(packageFamilyName);  // null: empty name
    const auto manager = ActivatePackageManager();
    const auto manager8 = manager.As<abi::IPackageManager8>();
    ComPtr<abi::IDeploymentOperation> deprovisioning;
    Check(manager8->DeprovisionPackageForAllUsersAsync(familyName.Get(), deprovisioning.Put()));
    // Only its code and text can reach the caller: the removal's status replaces its status.
    FinishStep(deprovisioning.Get(), completedEvent, errorCode, errorText);

    Event removalEvent = Event::CreateCompletionEvent();
    if (!removalEvent) return ResultCode::Failure;
    const auto manager2 = manager.As<abi::IPackageManager2>();
    ComPtr<abi::IDeploymentOperation> removal;
    Check(manager2->RemovePackageWithOptionsAsync(
        fullName.Get(), abi::kRemovalOptionsRemoveForAllUsers, removal.Put()));
    return FinishStep(removal.Get(), removalEvent, errorCode, errorText);
}

}  // namespace kelvo

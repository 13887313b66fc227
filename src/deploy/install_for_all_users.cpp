#include "deploy/deployment_requests.h"
#include "outcome/finish_step.h"
#include "platform/package_manager.h"
#include "platform/platform_string.h"
#include "platform/uri.h"

namespace kelvo {

// Stages the package, then provisions its family when asked. The provisioning runs whatever the
// staging reported; its outcome overwrites the staging's only where the collection writes. A
// provisioning that cannot start leaves the request unfinished: Failure, over the staging's code
// and text (or 0 and null).
ResultCode InstallPackageForAllUsers(const Char* packageUri,
                                     const Char* const* dependencyPackageUris,
                                     const Char* packageFamilyName, bool provisionForAllUsers,
                                     Event& completedEvent, std::uint32_t* errorCode,
                                     Char** errorText) {
    const auto uri = MakeUri(packageUri);
    const auto dependencies = MakeUriList(dependencyPackageUris);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::IDeploymentOperation> staging;
    Check(manager->StagePackageAsync(uri.Get(), dependencies.Get(), staging.Put()));
    const ResultCode staged = FinishStep(staging.Get(), completedEvent, errorCode, errorText);
    if (!provisionForAllUsers) return staged;

    const PlatformString familyName = MakePlatformString(packageFamilyName);
    Event provisioningEvent = Event::CreateCompletionEvent();
    if (!provisioningEvent) return ResultCode::Failure;
    const auto manager6 = manager.As<abi::IPackageManager6>();
    ComPtr<abi::IDeploymentOperation> provisioning;
    Check(manager6->ProvisionPackageForAllUsersAsync(familyName.Get(), provisioning.Put()));
    return FinishStep(provisioning.Get(), provisioningEvent, errorCode, errorText);
}

}  // namespace kelvo

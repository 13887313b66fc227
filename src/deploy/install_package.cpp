#include "deploy/deployment_requests.h"

#include "outcome/finish_step.h"
#include "platform/package_manager.h"
#include "platform/uri.h"

namespace kelvo {

// The package's URI is made before the dependency list and the list before the package
// manager, so a rejected text is reported before anything reaches the package manager.
ResultCode InstallPackage(const Char* packageUri, const Char* const* dependencyPackageUris,
                          std::int32_t deploymentOptions, Event& completedEvent,
                          std::uint32_t* errorCode, Char** errorText) {
    const auto uri = MakeUri(packageUri);
    const auto dependencies = MakeUriList(dependencyPackageUris);
    const auto manager = ActivatePackageManager();
    ComPtr<abi::IDeploymentOperation> operation;
    Check(manager->AddPackageAsync(uri.Get(), dependencies.Get(),
                                   ToDeploymentOptions(deploymentOptions), operation.Put()));
    return FinishStep(operation.Get(), completedEvent, errorCode, errorText);
}

}  // namespace kelvo

#include "launch/launch_uri.h"

#include "outcome/finish_step.h"
#include "platform/activation.h"
#include "platform/uri.h"

namespace kelvo {
namespace {

// The launcher's statics live only around the launch call: the operation does not need them.
ComPtr<abi::ILaunchOperation> StartLaunch(abi::IUriRuntimeClass* uri) {
    const auto launcher = GetActivationFactory<abi::ILauncherStatics>(abi::kLauncherClassName);
    ComPtr<abi::ILaunchOperation> operation;
    Check(launcher->LaunchUriAsync(uri, operation.Put()));
    return operation;
}

}  // namespace

// The URI is made before the launcher is reached, so a text that the platform refuses is
// reported without any launch being attempted.
ResultCode LaunchUri(const Char* launchUri, Event& completedEvent, std::uint32_t* errorCode,
                     Char** errorText) {
    const auto uri = MakeUri(launchUri);
    const auto operation = StartLaunch(uri.Get());
    return FinishStep(operation.Get(), completedEvent, errorCode, errorText);
}

}  // namespace kelvo

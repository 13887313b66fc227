#include "outcome/wait.h"

#include "platform/com_ptr.h"
#include "platform/completion_handler.h"

namespace kelvo {
namespace {

// Only a timeout cancels: after a failed wait the operation is collected as it is, and it
// keeps running on the platform's side if it has not finished.
template <class Operation, class Handler>
void AttachAndWait(Operation* operation, ComPtr<Handler> handler, const Event& completedEvent) {
    Check(operation->put_Completed(handler.Get()));
    handler.Reset();  // from here on the operation keeps the handler alive
    if (completedEvent.Wait(kOperationWaitMs) == WaitEnd::TimedOut) {
        ComPtr<abi::IAsyncInfo> info;
        Check(operation->QueryInterface(abi::IidOf<abi::IAsyncInfo>(),
                                        reinterpret_cast<void**>(info.Put())));
        Check(info->Cancel());
    }
}

}  // namespace

void WaitForCompletion(abi::IDeploymentOperation* operation, const Event& completedEvent) {
    AttachAndWait(operation, MakeDeploymentCompletedHandler(completedEvent.Get()), completedEvent);
}

void WaitForCompletion(abi::ILaunchOperation* operation, const Event& completedEvent) {
    AttachAndWait(operation, MakeLaunchCompletedHandler(completedEvent.Get()), completedEvent);
}

}  // namespace kelvo

#include "frame/wait.h"

#include "platform/com_ptr.h"
#include "platform/completion_handler.h"

namespace kelvo {
namespace {

// Only a timeout cancels: after a failed wait the operation is collected as it is, and it
// keeps running on the platform's side if it has not finished.
template <class Operation, class Handler>
void AttachAndWait(Operation* operation, ComPtr<Handler> handler, HANDLE completedEvent) {
    Check(operation->put_Completed(handler.Get()));
    handler.Reset();  // from here on the operation keeps the handler alive
    if (WaitForSingleObject(completedEvent, kOperationWaitMs) == WAIT_TIMEOUT) {
        ComPtr<abi::IAsyncInfo> info;
        Check(operation->QueryInterface(abi::IidOf<abi::IAsyncInfo>(),
                                        reinterpret_cast<void**>(info.Put())));
        Check(info->Cancel());
    }
}

}  // namespace

void WaitForCompletion(abi::IDeploymentOperation* operation, HANDLE completedEvent) {
    AttachAndWait(operation, MakeDeploymentCompletedHandler(completedEvent), completedEvent);
}

void WaitForCompletion(abi::ILaunchOperation* operation, HANDLE completedEvent) {
    AttachAndWait(operation, MakeLaunchCompletedHandler(completedEvent), completedEvent);
}

}  // namespace kelvo

// The agile completion handlers that the library hands to the platform's operations. A handler
// owns its own handle to its step's event, so when it runs after its call has returned (after a
// timeout, say) it sets the event of its own operation and touches nothing of the call.
#pragma once

#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"
#include "platform/com_ptr.h"

namespace kelvo {

ComPtr<abi::IDeploymentCompletedHandler> MakeDeploymentCompletedHandler(HANDLE completedEvent);
ComPtr<abi::ILaunchCompletedHandler> MakeLaunchCompletedHandler(HANDLE completedEvent);

}  // namespace kelvo

// Blocking on one asynchronous platform operation: attach an agile completion handler that sets
// the step's event, wait for it at most ten minutes, and ask for a cancel once on timeout.
#pragma once

#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"
#include "platform/event.h"

namespace kelvo {

// The one fixed limit of every waited operation.
inline constexpr DWORD kOperationWaitMs = 600000;

void WaitForCompletion(abi::IDeploymentOperation* operation, const Event& completedEvent);
void WaitForCompletion(abi::ILaunchOperation* operation, const Event& completedEvent);

}  // namespace kelvo

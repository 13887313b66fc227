// One waited step of a deployment request: its operation and its own completion event.
#pragma once

#include <cstdint>

#include "outcome/collect.h"
#include "outcome/result_code.h"
#include "outcome/wait.h"
#include "platform/event.h"

namespace kelvo {

// Waits for the step's operation on the step's event, collects the outcome into the call's
// out-parameters and closes the event: a later step never waits on it.
inline ResultCode FinishStep(abi::IDeploymentOperation* operation, Event& stepEvent,
                             std::uint32_t* errorCode, Char** errorText) {
    WaitForCompletion(operation, stepEvent);
    const ResultCode result = CollectDeploymentResult(operation, errorCode, errorText);
    stepEvent.Close();
    return result;
}

}  // namespace kelvo

// One waited step of a deployment or launch request: its operation and its own completion event.
#pragma once

#include <cstdint>
#include <type_traits>

#include "outcome/collect.h"
#include "outcome/result_code.h"
#include "outcome/wait.h"
#include "platform/event.h"

namespace kelvo {

// Waits for the step's operation on the step's event, collects the outcome into the call's
// out-parameters and closes the event: a later step never waits on it.
template <class Operation>
ResultCode FinishStep(Operation* operation, Event& stepEvent, std::uint32_t* errorCode,
                      Char** errorText) {
    WaitForCompletion(operation, stepEvent);
    ResultCode result;
    if constexpr (std::is_same_v<Operation, abi::ILaunchOperation>)
        result = CollectLaunchResult(operation, errorCode, errorText);
    else
        result = CollectDeploymentResult(operation, errorCode, errorText);
    stepEvent.Reset();
    return result;
}

}  // namespace kelvo

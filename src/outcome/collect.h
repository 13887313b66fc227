// Turning a finished (or abandoned) operation into the call's status, errorCode and errorText.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"

namespace kelvo {

// The status is read once. Completed: Success, nothing written. Canceled: Canceled with an
// empty text. Otherwise (an error, or still running after a timeout or a failed wait): the
// deployment's error code and text, mapped; but one seen running that has completed by the
// time its results come is Success, nothing written.
ResultCode CollectDeploymentResult(abi::IDeploymentOperation* operation, std::uint32_t* errorCode,
                                   Char** errorText);

// As CollectDeploymentResult: Completed is Success, whatever the launch's Boolean says.
// Canceled: Canceled with an empty text. Otherwise: Failure with the operation's error code and
// an empty text, unless it completed while it was collected.
ResultCode CollectLaunchResult(abi::ILaunchOperation* operation, std::uint32_t* errorCode,
                               Char** errorText);

}  // namespace kelvo

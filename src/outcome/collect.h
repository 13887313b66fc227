// Turning a finished (or abandoned) operation into the call's status, errorCode and errorText.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/abi/deployment.h"
#include "platform/abi/launcher.h"

namespace kelvo {

// Completed: Success, nothing written. Canceled: Canceled with an empty text. Otherwise (an
// error, or still running after a timeout): the deployment's error code and text, mapped.
ResultCode CollectDeploymentResult(abi::IDeploymentOperation* operation, std::uint32_t* errorCode,
                                   Char** errorText);

// Completed: Success, whatever the launch's Boolean says. Canceled: Canceled with an empty
// text. Otherwise: Failure with the operation's error code and an empty text.
ResultCode CollectLaunchResult(abi::ILaunchOperation* operation, std::uint32_t* errorCode,
                               Char** errorText);

}  // namespace kelvo

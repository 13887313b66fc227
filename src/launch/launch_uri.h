// The body of the launch function; it runs inside the asynchronous frame.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/event.h"
#include "platform/text.h"

namespace kelvo {

ResultCode LaunchUri(const Char* launchUri, Event& completedEvent, std::uint32_t* errorCode,
                     Char** errorText);

}  // namespace kelvo

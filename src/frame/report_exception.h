// Where a platform failure inside a call becomes the call's outcome.
#pragma once

#include <cstdint>

#include "outcome/result_code.h"
#include "platform/platform_error.h"

namespace kelvo {

// Writes the exception's HRESULT to errorCode and a copy of its message to errorText.
ResultCode ReportException(const PlatformError& error, std::uint32_t* errorCode,
                           Char** errorText) noexcept;

// For the frame's one catch: reports the exception in flight. A platform exception is reported
// as it is; running out of memory for the library's own working copies as E_OUTOFMEMORY.
ResultCode ReportCurrentException(std::uint32_t* errorCode, Char** errorText) noexcept;

}  // namespace kelvo

// The platform exception: a failed platform call, as its HRESULT and message. Raised by
// Check() and caught only by the exported functions' frame.
#pragma once

#include <utility>

#include "platform/text.h"

namespace kelvo {

class PlatformError {
public:
    PlatformError(HRESULT code, Text message) noexcept
        : code_(code), message_(std::move(message)) {}

    HRESULT Code() const noexcept { return code_; }
    const Text& Message() const noexcept { return message_; }

private:
    HRESULT code_;
    Text message_;
};

// The platform exception for a failed HRESULT. The message is the one that the failing
// call left on the thread (its restricted error information), else the system's text for the
// HRESULT, else empty.
PlatformError MakePlatformError(HRESULT code);

[[noreturn]] inline void RaisePlatformError(HRESULT code) {
    throw MakePlatformError(code);
}

// The one check of every platform call's result.
inline void Check(HRESULT result) {
    if (FAILED(result)) RaisePlatformError(result);
}

}  // namespace kelvo

// A failure inside the stand-in's own work that the platform reports as an HRESULT with a text
// (a busy or corrupt repository, say). Thrown inside the stand-in; its edges (the methods at the
// binary interface and the workers that finish operations) turn it into a failed call or a failed
// operation with that code and text, so nothing thrown ever leaves the stand-in.
#pragma once

#include <stdexcept>
#include <string>

#include <platform_sdk.h>

namespace standin {

class PlatformFailure : public std::runtime_error {
public:
    PlatformFailure(HRESULT code, const std::string& text) : std::runtime_error(text), code_(code) {}
    HRESULT code() const noexcept { return code_; }

private:
    HRESULT code_;
};

}  // namespace standin

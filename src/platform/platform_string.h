// Owning platform string (HSTRING), made from a caller's text.
#pragma once

#include <utility>

#include "platform/text.h"

namespace kelvo {

class PlatformString {
public:
    PlatformString() noexcept = default;
    PlatformString(const PlatformString&) = delete;
    PlatformString& operator=(const PlatformString&) = delete;
    PlatformString(PlatformString&& other) noexcept
        : string_(std::exchange(other.string_, nullptr)) {}
    PlatformString& operator=(PlatformString&& other) noexcept {
        std::swap(string_, other.string_);
        return *this;
    }
    ~PlatformString() { Reset(); }

    HSTRING Get() const noexcept { return string_; }
    // For out-parameters: releases what is held and hands out the slot.
    HSTRING* Put() noexcept {
        Reset();
        return &string_;
    }
    void Reset() noexcept;

    // The characters, NUL-terminated; the empty text for the empty string.
    const Char* RawText() const noexcept;

private:
    HSTRING string_ = nullptr;
};

// Every character of `text` up to its NUL; a null pointer and the empty text give the empty
// string. A failure of the platform's string creation raises the platform exception.
PlatformString MakePlatformString(const Char* text);

}  // namespace kelvo

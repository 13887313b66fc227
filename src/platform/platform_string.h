// Owning platform string (HSTRING), made from a caller's text.
#pragma once

#include "platform/owned.h"
#include "platform/text.h"

namespace kelvo {

struct PlatformStringTraits {
    using Type = HSTRING;
    static void Close(HSTRING string) noexcept { WindowsDeleteString(string); }
};

class PlatformString : public Owned<PlatformStringTraits> {
public:
    // The characters, NUL-terminated; the empty text for the empty string.
    const Char* RawText() const noexcept { return WindowsGetStringRawBuffer(Get(), nullptr); }
};

// Every character of `text` up to its NUL; a null pointer and the empty text give the empty
// string. A failure of the platform's string creation raises the platform exception.
PlatformString MakePlatformString(const Char* text);

}  // namespace kelvo

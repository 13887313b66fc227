// UTF-16 text as the platform and the public interface carry it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/sdk.h"

#ifdef KELVO_WINDOWS_SDK
#define KELVO_TEXT(literal) L##literal
#else
#define KELVO_TEXT(literal) u##literal
#endif

namespace kelvo {

using Char = WCHAR;
using Text = std::basic_string<Char>;

// Length in 16-bit units up to the terminating NUL; a null pointer is the empty text.
inline std::size_t TextLength(const Char* text) noexcept {
    return text == nullptr ? 0 : std::char_traits<Char>::length(text);
}

}  // namespace kelvo

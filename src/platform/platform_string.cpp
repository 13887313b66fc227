#include "platform/platform_string.h"

#include <limits>

#include "platform/platform_error.h"

namespace kelvo {
namespace {

// The platform's answer for a string too large to allocate.
constexpr HRESULT kInvalidSize = static_cast<HRESULT>(0x80080011u);

}  // namespace

PlatformString MakePlatformString(const Char* text) {
    const std::size_t length = TextLength(text);
    // The platform takes a 32-bit length. Without this test a length of 4294967296 would be cast
    // to 0 and silently give an empty string.
    if (length > std::numeric_limits<UINT32>::max()) RaisePlatformError(kInvalidSize);
    PlatformString string;
    Check(WindowsCreateString(text, static_cast<UINT32>(length), string.Put()));
    return string;
}

}  // namespace kelvo

// Length-prefixed UTF-16 strings as the error information hands them out; released with
// SysFreeString.
#pragma once

#include <string_view>

#include <platform_sdk.h>

namespace standin {

// Null when memory runs out.
BSTR AllocateBstr(std::u16string_view text) noexcept;

}  // namespace standin

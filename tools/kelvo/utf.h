// Conversions between the tool's UTF-8 and the library's UTF-16 texts (kelvoChar).
#pragma once

#include <string>
#include <string_view>

#include "kelvo.h"

namespace kelvo::tool {

using Wide = std::basic_string<kelvoChar>;

// Strict: a byte sequence that is not UTF-8 raises UsageError naming `what`.
Wide ToWide(std::string_view utf8, std::string_view what);

// A lone surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string ToUtf8(std::basic_string_view<kelvoChar> utf16);
// A null pointer is the empty text.
std::string ToUtf8(const kelvoChar* utf16);

}  // namespace kelvo::tool

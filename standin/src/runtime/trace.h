// The stand-in's observation and fault injection: every platform call enters here, is
// recorded in the call log, and fails when a test planned a fault for it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <platform_sdk.h>

#include "runtime/logged_argument.h"

namespace standin {

// Records the call `operation` (for example "IPackageManager.AddPackageAsync") with its
// arguments as UTF-8 texts, formatted only if the record is kept. Returns S_OK, or the HRESULT
// of a planned fault, whose message is then the thread's error information (as
// RoOriginateErrorW leaves it).
HRESULT Enter(std::string_view operation, std::initializer_list<LoggedArgument> arguments = {});

// Text conversions for logs, the repository and messages.
std::string Utf8(std::u16string_view text);
std::string Utf8(HSTRING text);
std::u16string Utf16(std::string_view text);
std::u16string Text(HSTRING text);  // the empty text for the null string

// Makes a platform string of the text; on failure returns the failing HRESULT.
HRESULT MakeString(std::u16string_view text, HSTRING* string) noexcept;

}  // namespace standin

// Per-thread error information, as RoOriginateErrorW leaves it for GetRestrictedErrorInfo.
#pragma once

#include <string_view>

#include <platform_sdk.h>

namespace standin {

// Stores `message` as the thread's error information for `error` and returns `error`.
HRESULT Originate(HRESULT error, std::u16string_view message) noexcept;

// The system text of an HRESULT as FormatMessageW gives it (with its trailing CR LF), or the
// empty text when the system has none.
std::u16string_view SystemText(HRESULT error) noexcept;

// Originates `error` with its system text as the message.
HRESULT OriginateWithSystemText(HRESULT error) noexcept;

}  // namespace standin

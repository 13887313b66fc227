#include "platform/platform_error.h"

#include <array>

#include "platform/com_ptr.h"
#include "platform/owned.h"

namespace kelvo {
namespace {

// A BSTR handed out by the error information.
struct BstrTraits {
    using Type = BSTR;
    static void Close(BSTR value) noexcept { SysFreeString(value); }
};
using OwnedBstr = Owned<BstrTraits>;

Text ToText(const OwnedBstr& value) {
    return value ? Text(value.Get(), SysStringLen(value.Get())) : Text();
}

// The message that the failing call originated on this thread, if it is about `code`.
// Reading the information takes it off the thread, so no stale message outlives its error.
bool TakeRestrictedMessage(HRESULT code, Text& message) {
    ComPtr<IRestrictedErrorInfo> info;
    if (GetRestrictedErrorInfo(info.Put()) != S_OK || !info) return false;
    OwnedBstr description;
    OwnedBstr restrictedDescription;
    OwnedBstr capabilitySid;
    HRESULT reported = S_OK;
    if (FAILED(info->GetErrorDetails(description.Put(), &reported, restrictedDescription.Put(),
                                     capabilitySid.Put())) ||
        reported != code)
        return false;
    message = ToText(restrictedDescription);
    if (message.empty()) message = ToText(description);
    return !message.empty();
}

// The system's text for the HRESULT.
Text SystemMessage(HRESULT code) {
    std::array<Char, 1024> buffer{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr);
    return Text(buffer.data(), length < buffer.size() ? length : 0);
}

// System texts end with a line break, which is no part of a message.
Text WithoutTrailingBreak(Text message) {
    while (!message.empty() &&
           (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

PlatformError MakePlatformError(HRESULT code) {
    Text message;
    if (!TakeRestrictedMessage(code, message)) message = SystemMessage(code);
    return PlatformError(code, WithoutTrailingBreak(std::move(message)));
}

}  // namespace kelvo

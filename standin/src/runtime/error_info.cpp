// Per-thread error information. RoOriginateErrorW (and Originate) leave it; GetRestrictedErrorInfo
// takes it off the thread as an object whose details carry the system text and the message.
#include "runtime/error_info.h"

#include <string>
#include <utility>

#include "runtime/bstr.h"
#include "runtime/object.h"
#include "runtime/restricted_error_iid.h"
#include "runtime/thread_state.h"

namespace standin {
namespace {

// The platform keeps at most this many characters of an originated message.
constexpr std::size_t kMaxMessageLength = 512;

// Trivially destructible, so that a thread's copy needs nothing done when the thread ends.
struct ThreadErrorInfo {
    bool present = false;
    HRESULT error = S_OK;
    // Counts the valid characters of `message`, which carries no terminator; a present entry may
    // have length 0.
    std::size_t length = 0;
    char16_t message[kMaxMessageLength] = {};

    // The view points into the slot itself, so its text must be copied before the slot is
    // overwritten or cleared.
    std::u16string_view Message() const noexcept { return {message, length}; }
};

// One slot per thread, not a queue: a later Originate on the same thread replaces what an earlier
// one left.
thread_local ThreadErrorInfo threadErrorInfo;

// A snapshot of one originated error. It owns a copy of the message and both fields are const, so
// clearing or refilling the thread's slot does not change an object already handed out.
class RestrictedErrorInfo final
    : public Object<RestrictedErrorInfo, IInspectable, IRestrictedErrorInfo, IAgileObject> {
public:
    static constexpr const char16_t* kRuntimeClassName = u"IRestrictedErrorInfo";

    RestrictedErrorInfo(HRESULT error, std::u16string message) noexcept
        : error_(error), message_(std::move(message)) {}

    HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                              BSTR* restrictedDescription,
                                              BSTR* capabilitySid) override {
        // All four pointers are checked before any is written, so E_POINTER leaves the caller's
        // variables untouched.
        if (description == nullptr || error == nullptr || restrictedDescription == nullptr ||
            capabilitySid == nullptr)
            return E_POINTER;
        *description = Copy(SystemText(error_));
        *restrictedDescription = Copy(message_);
        *capabilitySid = nullptr;
        *error = error_;
        // A null BSTR has two meanings here: the text was empty, or its allocation failed.
        // Comparing with the source text tells them apart, so an error without system text still
        // succeeds with a null description.
        if ((*description == nullptr && !SystemText(error_).empty()) ||
            (*restrictedDescription == nullptr && !message_.empty())) {
            // One of the two copies may have succeeded. Both are freed and set to null, so the
            // caller has nothing to release after E_OUTOFMEMORY; SysFreeString accepts null.
            SysFreeString(std::exchange(*description, nullptr));
            SysFreeString(std::exchange(*restrictedDescription, nullptr));
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) override {
        if (reference == nullptr) return E_POINTER;
        *reference = nullptr;
        return S_OK;
    }

private:
    // An absent text is a null BSTR.
    static BSTR Copy(std::u16string_view text) noexcept {
        return text.empty() ? nullptr : AllocateBstr(text);
    }

    const HRESULT error_;
    const std::u16string message_;
};

}  // namespace

HRESULT Originate(HRESULT error, std::u16string_view message) noexcept {
    // A success code stores nothing and leaves any earlier error information in place.
    if (SUCCEEDED(error)) return error;
    ThreadErrorInfo& info = threadErrorInfo;
    info.present = true;
    info.error = error;
    // The copy stops at the buffer's end and returns the count it took: a message of 600
    // characters is stored as its first 512, with length 512.
    info.length = message.copy(info.message, kMaxMessageLength);
    return error;
}

HRESULT OriginateWithSystemText(HRESULT error) noexcept {
    std::u16string_view text = SystemText(error);
    // Only the view is shortened, the system text stays as it is. A text ending in CR LF loses two
    // characters, and a text of nothing but breaks becomes empty.
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r'))
        text.remove_suffix(1);  // a message, unlike FormatMessage's output, ends with no break
    return Originate(error, text);
}

// Affects the calling thread's slot alone; information left on other threads stays there.
void ClearThreadErrorInfo() noexcept {
    threadErrorInfo = {};
}

}  // namespace standin

STANDIN_API BOOL WINAPI RoOriginateErrorW(HRESULT error, UINT32 length, PCWSTR message) {
    if (SUCCEEDED(error)) return 0;
    std::u16string_view text;
    // Length 0 means that the message is terminated and is measured here; any other length is
    // taken as given, with no search for a terminator. A null message still originates the error,
    // with an empty text.
    if (message != nullptr)
        text = length == 0 ? std::u16string_view(message) : std::u16string_view(message, length);
    standin::Originate(error, text);
    return 1;
}

// Moves the thread's information into a new object. S_FALSE with a null result means that there
// was none, so a second call in a row gets S_FALSE.
STANDIN_API HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** errorInfo) {
    if (errorInfo == nullptr) return E_POINTER;
    *errorInfo = nullptr;
    standin::ThreadErrorInfo& info = standin::threadErrorInfo;
    if (!info.present) return S_FALSE;
    standin::RestrictedErrorInfo* object = nullptr;
    try {
        object = standin::MakeObject<standin::RestrictedErrorInfo>(info.error,
                                                                   std::u16string(info.Message()));
    } catch (const std::bad_alloc&) {
        object = nullptr;
    }
    // Cleared only after the message has been copied into the object, since Message() looks into
    // this slot. It is cleared on failure too: after E_OUTOFMEMORY the information is gone.
    info = {};
    if (object == nullptr) return E_OUTOFMEMORY;
    *errorInfo = object;
    return S_OK;
}

// The C runtime's 16-bit string duplicate. The copy is malloc'ed: the caller frees it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <platform_sdk.h>

#include "runtime/call_gate.h"
#include "runtime/trace.h"

STANDIN_API WCHAR* _wcsdup(const WCHAR* source) {  // NOLINT(bugprone-reserved-identifier)
    try {
        // The lambda captures only the pointer, and the text is built when the call is recorded.
        // Null gets its own text because a string view cannot be made from a null pointer.
        const auto logged = [source] {
            return source == nullptr ? std::string("null")
                                     : standin::Utf8(std::u16string_view(source));
        };
        if (standin::PassGate("_wcsdup", {logged})) {
            errno = ENOMEM;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
    // Null is checked after the gate, so a planned failure of a null call reports ENOMEM, not
    // EINVAL.
    if (source == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // The terminator is copied too: two characters take (2 + 1) * 2 = 6 bytes.
    const std::size_t bytes = (std::char_traits<WCHAR>::length(source) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<WCHAR*>(std::malloc(bytes));
    if (copy == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(copy, source, bytes);
    return copy;
}

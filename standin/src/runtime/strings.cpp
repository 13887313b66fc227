// Platform strings: immutable, reference-counted heap strings. The empty string is the null
// HSTRING; duplicating shares the string; the text keeps embedded NULs and gets a terminator.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <platform_sdk.h>

#include "runtime/thread_state.h"
#include "runtime/trace.h"

namespace {

// Creates, shares, reads and frees HSTRINGs, each held in one malloc block: a StringHeader with
// the text directly behind it. WindowsCreateString passes the call gate, checks its arguments and
// fills a block that starts with one reference. Duplicating and deleting move that count, and the
// delete that takes it from 1 to 0 frees the block. liveStrings counts blocks, not references, so
// a string duplicated twice still counts once.
constexpr HRESULT MEM_E_INVALID_SIZE = static_cast<HRESULT>(0x80080011u);

struct StringHeader {
    std::atomic<std::uint32_t> references;
    std::uint32_t length;
};

// Header and text (with terminator) must fit the platform's 32-bit allocation size.
constexpr UINT32 kMaxLength = static_cast<UINT32>(
    (std::numeric_limits<std::uint32_t>::max() - sizeof(StringHeader)) / sizeof(WCHAR) - 1);

std::atomic<long> liveStrings{0};

StringHeader* HeaderOf(HSTRING string) noexcept {
    return reinterpret_cast<StringHeader*>(string);
}
WCHAR* TextOf(StringHeader* header) noexcept {
    return reinterpret_cast<WCHAR*>(header + 1);
}

// Works on arguments that WindowsCreateString has not checked yet, so a null source with a length
// is logged as "null", and a length above kMaxLength is logged as a number without reading the
// source.
std::string LoggedText(PCWSTR source, UINT32 length) {
    if (source == nullptr) return length == 0 ? std::string() : std::string("null");
    if (length > kMaxLength) return "(" + std::to_string(length) + " units)";
    return standin::Utf8(std::u16string_view(source, length));
}

}  // namespace

namespace standin {

long LiveStringCount() noexcept {
    return liveStrings.load();
}

}  // namespace standin

STANDIN_API HRESULT WINAPI WindowsCreateString(PCWSTR sourceString, UINT32 length,
                                               HSTRING* string) {
    HRESULT entered = S_OK;
    try {
        entered = standin::Enter("WindowsCreateString",
                                 {[=] { return LoggedText(sourceString, length); }});
    } catch (const std::bad_alloc&) {
        entered = E_OUTOFMEMORY;
    }
    // A fault from the gate takes precedence over the argument errors, this one included.
    if (string == nullptr) return FAILED(entered) ? entered : E_INVALIDARG;
    *string = nullptr;
    if (FAILED(entered)) return entered;
    if (sourceString == nullptr && length > 0) return E_POINTER;
    if (length == 0) return S_OK;
    if (length > kMaxLength) return MEM_E_INVALID_SIZE;

    // The extra unit holds the terminator: a text of 3 units takes the header plus 8 bytes.
    void* block = std::malloc(sizeof(StringHeader) + (std::size_t{length} + 1) * sizeof(WCHAR));
    if (block == nullptr) return E_OUTOFMEMORY;
    auto* header = new (block) StringHeader{{1}, length};
    std::memcpy(TextOf(header), sourceString, std::size_t{length} * sizeof(WCHAR));
    TextOf(header)[length] = 0;
    liveStrings.fetch_add(1);
    *string = reinterpret_cast<HSTRING>(header);
    return S_OK;
}

STANDIN_API HRESULT WINAPI WindowsDeleteString(HSTRING string) {
    if (string == nullptr) return S_OK;
    StringHeader* header = HeaderOf(string);
    // fetch_sub returns the count before the decrement, so 1 means that this was the last
    // reference. Acquire-release order makes what other threads did with the block before their
    // own release happen before it is freed.
    if (header->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        header->~StringHeader();
        std::free(header);
        liveStrings.fetch_sub(1);
    }
    return S_OK;
}

STANDIN_API HRESULT WINAPI WindowsDuplicateString(HSTRING string, HSTRING* newString) {
    if (newString == nullptr) return E_INVALIDARG;
    if (string != nullptr) HeaderOf(string)->references.fetch_add(1, std::memory_order_relaxed);
    *newString = string;
    return S_OK;
}

STANDIN_API PCWSTR WINAPI WindowsGetStringRawBuffer(HSTRING string, UINT32* length) {
    static constexpr WCHAR kEmpty[] = u"";
    if (string == nullptr) {
        if (length != nullptr) *length = 0;
        return kEmpty;
    }
    StringHeader* header = HeaderOf(string);
    if (length != nullptr) *length = header->length;
    return TextOf(header);
}

STANDIN_API UINT32 WINAPI WindowsGetStringLen(HSTRING string) {
    return string == nullptr ? 0 : HeaderOf(string)->length;
}

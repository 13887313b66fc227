// A BSTR points just past a 32-bit byte count and is NUL-terminated; the block is ours to free.
#include "runtime/bstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Callers hold only the pointer to the characters; freeing and measuring step back from it over
// the prefix to the start of the malloc block. The stored count covers the text without its
// terminator.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

unsigned char* BlockOf(BSTR string) noexcept {
    return reinterpret_cast<unsigned char*>(string) - kPrefix;
}

}  // namespace

namespace standin {

BSTR AllocateBstr(std::u16string_view text) noexcept {
    // Keeps prefix, text and terminator together within 32 bits: at the limit of 2147483644
    // characters they take 4 + 4294967288 + 2 bytes.
    if (text.size() > (std::numeric_limits<std::uint32_t>::max() - kPrefix) / sizeof(WCHAR) - 1)
        return nullptr;
    const auto bytes = static_cast<std::uint32_t>(text.size() * sizeof(WCHAR));
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, kPrefix);
    auto* chars = reinterpret_cast<WCHAR*>(block + kPrefix);
    if (!text.empty()) std::memcpy(chars, text.data(), bytes);
    chars[text.size()] = 0;
    return chars;
}

}  // namespace standin

STANDIN_API void WINAPI SysFreeString(BSTR string) {
    if (string != nullptr) std::free(BlockOf(string));
}

STANDIN_API UINT32 WINAPI SysStringLen(BSTR string) {
    if (string == nullptr) return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, BlockOf(string), kPrefix);
    // Taken from the prefix, not by scanning, so embedded NULs count too: 6 bytes give 3.
    return bytes / sizeof(WCHAR);
}

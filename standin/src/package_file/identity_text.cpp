/*
 * Checks the identity texts of a manifest and turns versions and architectures into their numeric
 * form. The character tests compare ASCII ranges directly, so the locale has no influence and
 * bytes of multi-byte UTF-8 characters are refused. A refused text gives nullopt or false, and
 * wording the message is left to the caller.
 */
#include "package_file/identity_text.h"

#include <array>
#include <utility>

#include <platform_sdk.h>

namespace standin::package_file {
namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameCharacter(char c) {
    return IsAsciiLetter(c) || IsDigit(c) || c == '.' || c == '-';
}

// True for an empty text; callers that need a character check the length themselves.
bool AllNameCharacters(std::string_view text) {
    for (const char c : text)
        if (!IsNameCharacter(c)) return false;
    return true;
}

std::optional<std::uint16_t> ParseVersionPart(std::string_view part) {
    // At most five digits keep the value at 99999 or less, so the sum below cannot overflow.
    if (part.empty() || part.size() > 5) return std::nullopt;
    // "0" passes, "01" does not.
    if (part.size() > 1 && part.front() == '0') return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : part) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<std::uint64_t> ParseVersion(std::string_view text) {
    std::uint64_t version = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = text.find('.');
        const bool last = part == 3;
        // A dot must follow the first three parts and must not follow the fourth: "1.2.3" fails at
        // its third part, "1.2.3.4.5" at its fourth.
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const auto value = ParseVersionPart(text.substr(0, dot));
        if (!value) return std::nullopt;
        version = version << 16 | *value;
        if (!last) text.remove_prefix(dot + 1);
    }
    return version;
}

std::optional<std::uint32_t> ParseArchitecture(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 6> kArchitectures{{
        {"x86", PROCESSOR_ARCHITECTURE_INTEL},
        {"arm", PROCESSOR_ARCHITECTURE_ARM},
        {"x64", PROCESSOR_ARCHITECTURE_AMD64},
        {"neutral", PROCESSOR_ARCHITECTURE_NEUTRAL},
        {"arm64", PROCESSOR_ARCHITECTURE_ARM64},
        {"x86a64", PROCESSOR_ARCHITECTURE_IA32_ON_ARM64},
    }};
    // The comparison is exact, so "X64" is not found.
    for (const auto& [name, code] : kArchitectures)
        if (name == text) return code;
    return std::nullopt;
}

bool IsValidPackageName(std::string_view text) {
    return text.size() >= 3 && text.size() <= 50 && AllNameCharacters(text);
}

bool IsValidResourceId(std::string_view text) {
    return text.size() <= 30 && AllNameCharacters(text);
}

bool IsValidProtocolName(std::string_view text) {
    if (text.empty() || text.size() > 39 || !IsAsciiLetter(text.front())) return false;
    for (const char c : text)
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

}  // namespace standin::package_file

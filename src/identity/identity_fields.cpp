#include "identity/identity_fields.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kelvo::identity {
namespace {

constexpr bool IsAsciiWhiteSpace(Char c) noexcept {
    return c == KELVO_TEXT(' ') || (c >= KELVO_TEXT('\t') && c <= KELVO_TEXT('\r'));
}

// The digit's value, or more than 9 for any other character.
constexpr std::uint32_t DigitValue(Char c) noexcept {
    return static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>(KELVO_TEXT('0'));
}

// `text` (NUL-terminated) is exactly `name`: it is read up to its first difference from `name`
// (the NUL included), so that its length is never taken; the name's length unrolls the loop.
template <std::size_t Size>
constexpr bool Spells(const Char* text, const Char (&name)[Size]) noexcept {
    for (std::size_t at = 0; at < Size; ++at) {
        if (text[at] != name[at]) return false;
    }
    return true;
}

// The low 16 bits of the C runtime's _wtoi of one piece: ASCII white space skipped, one
// optional sign, decimal digits up to the first other character, saturated at the signed 32-bit
// limits. Reads from `at` and leaves it at the first character the conversion did not take. A
// piece that begins with a digit, as versions are written, goes straight to the digits.
std::uint16_t ConvertPiece(const Char*& at) noexcept {
    bool negative = false;
    if (DigitValue(*at) > 9) [[unlikely]] {
        while (IsAsciiWhiteSpace(*at)) ++at;
        if (*at == KELVO_TEXT('+') || *at == KELVO_TEXT('-')) {
            negative = *at == KELVO_TEXT('-');
            ++at;
        }
    }
    // The magnitude stops growing at 2^31, the largest one any result needs, so long digit
    // runs cannot overflow and still saturate.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kCap = kMax + 1;
    std::int64_t magnitude = 0;
    for (std::uint32_t digit = DigitValue(*at); digit <= 9; digit = DigitValue(*++at)) {
        magnitude = magnitude * 10 + digit;
        if (magnitude > kCap) magnitude = kCap;
    }
    const std::int64_t value = negative ? -magnitude : (magnitude > kMax ? kMax : magnitude);
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

}  // namespace

// One pass over the text, piece by piece, with the splitting rule: a text that begins with a
// point is not split at all (one piece); otherwise each piece runs from its first character,
// which belongs to it even when it is a point, to the next point, and a point at the very end
// leaves a last, empty piece. Each piece converts as _wtoi does; what follows its digits up to
// the next point is passed over. A fifth piece already makes the text no version, so nothing is
// kept beyond four and no memory is needed.
bool ParsePackageVersion(const Char* text, std::uint64_t& version) noexcept {
    constexpr Char kPoint = KELVO_TEXT('.');
    constexpr int kParts = 4;
    // No text has no piece; a point at the start leaves one piece.
    if (*text == KELVO_TEXT('\0') || *text == kPoint) return false;
    const Char* at = text;
    std::uint64_t parsed = 0;
    for (int part = 1;; ++part) {
        const Char* const start = at;
        parsed = parsed << 16 | ConvertPiece(at);
        // Usually the digits end at the split point or the text's end; otherwise the rest of
        // the piece is passed over, its first character too when that is a point.
        if (at == start || (*at != kPoint && *at != KELVO_TEXT('\0'))) [[unlikely]] {
            if (at == start && *at == kPoint) ++at;
            while (*at != KELVO_TEXT('\0') && *at != kPoint) ++at;
        }
        if (*at == KELVO_TEXT('\0')) {
            if (part != kParts) return false;
            version = parsed;
            return true;
        }
        if (part == kParts) return false;  // a split point behind the fourth piece: a fifth
        ++at;                              // the split point
    }
}

bool ParseProcessorArchitecture(const Char* text, std::uint32_t& architecture) noexcept {
    std::uint32_t number = 0;
    if (Spells(text, KELVO_TEXT("neutral"))) {
        number = 11;
    } else if (Spells(text, KELVO_TEXT("x86"))) {
        number = 0;
    } else if (Spells(text, KELVO_TEXT("x64"))) {
        number = 9;
    } else if (Spells(text, KELVO_TEXT("arm"))) {
        number = 5;
    } else if (Spells(text, KELVO_TEXT("arm64"))) {
        number = 12;
    } else {
        return false;
    }
    architecture = number;
    return true;
}

}  // namespace kelvo::identity

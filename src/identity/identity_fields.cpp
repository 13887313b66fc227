#include "identity/identity_fields.h"

#include <cstddef>
#include <limits>
#include <optional>

namespace kelvo::identity {
namespace {

constexpr bool IsAsciiWhiteSpace(Char c) noexcept {
    return c == KELVO_TEXT(' ') || (c >= KELVO_TEXT('\t') && c <= KELVO_TEXT('\r'));
}

constexpr bool IsDecimalDigit(Char c) noexcept {
    return c >= KELVO_TEXT('0') && c <= KELVO_TEXT('9');
}

// `text` is exactly `name`; with the name's length known here the comparison unrolls.
template <std::size_t Size>
constexpr bool Spells(TextView text, const Char (&name)[Size]) noexcept {
    constexpr std::size_t kLength = Size - 1;  // without the NUL
    if (text.size() != kLength) return false;
    for (std::size_t at = 0; at < kLength; ++at) {
        if (text[at] != name[at]) return false;
    }
    return true;
}

// The same for a NUL-terminated text, which is read up to its first difference from `name`
// (the NUL included), so that its length is never taken.
template <std::size_t Size>
constexpr bool Spells(const Char* text, const Char (&name)[Size]) noexcept {
    for (std::size_t at = 0; at < Size; ++at) {
        if (text[at] != name[at]) return false;
    }
    return true;
}

}  // namespace

std::int32_t ToInteger(TextView text) noexcept {
    std::size_t at = 0;
    while (at < text.size() && IsAsciiWhiteSpace(text[at])) ++at;

    bool negative = false;
    if (at < text.size() && (text[at] == KELVO_TEXT('+') || text[at] == KELVO_TEXT('-'))) {
        negative = text[at] == KELVO_TEXT('-');
        ++at;
    }

    // The magnitude stops growing at 2^31, the largest one any result needs, so long digit
    // runs cannot overflow and still saturate.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kCap = kMax + 1;
    std::int64_t magnitude = 0;
    for (; at < text.size() && IsDecimalDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + (text[at] - KELVO_TEXT('0'));
        if (magnitude > kCap) magnitude = kCap;
    }

    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(magnitude > kMax ? kMax : magnitude);
}

namespace {

// The splitting rule of SplitToIntegers, handing each piece to `visit` in order; stops early
// when `visit` answers false.
template <class Visit>
void ForEachPiece(TextView text, Char separator, Visit&& visit) {
    std::size_t start = 0;
    std::size_t split = text.find(separator);
    // A split point right at `start` ends the loop; after the first split that can no longer
    // happen, because the next search begins one character after the piece's start.
    while (split != TextView::npos && split != start) {
        if (!visit(text.substr(start, split - start))) return;
        start = split + 1;
        split = text.find(separator, start + 1);
    }
    if (!text.empty()) visit(text.substr(start));
}

}  // namespace

bool SplitToIntegers(TextView text, Char separator, std::vector<std::int32_t>& parts) {
    ForEachPiece(text, separator, [&parts](TextView piece) {
        parts.push_back(ToInteger(piece));
        return true;
    });
    return true;
}

namespace {

// Where the piece that begins at `start` ends: at the first point behind its first character
// (the splitting rule of ForEachPiece), or at the end of the text.
const Char* PieceEnd(const Char* start, const Char* end) noexcept {
    const Char* at = start == end ? end : start + 1;
    while (at != end && *at != KELVO_TEXT('.')) ++at;
    return at;
}

// Piece by piece with the splitting rule of ForEachPiece, into the packed result: a fourth
// split already makes the text no version, so nothing is kept beyond four pieces and no memory
// is needed. A piece of at most nine digits converts while it is read (it cannot reach the
// saturation); any other goes through ToInteger.
bool ParseVersionPieceByPiece(TextView text, std::uint64_t& version) noexcept {
    constexpr Char kPoint = KELVO_TEXT('.');
    // No text has no part; a point at the start stops the splitting, leaving one part.
    if (text.empty() || text[0] == kPoint) return false;
    constexpr int kParts = 4;
    constexpr std::ptrdiff_t kUnsaturatedDigits = 9;
    const Char* at = text.data();
    const Char* const end = at + text.size();
    std::uint64_t parsed = 0;
    for (int part = 0; part < kParts; ++part) {
        const Char* const start = at;
        std::uint32_t value = 0;  // may wrap past nine digits, which then take the other way
        for (; at != end; ++at) {
            const std::uint32_t digit =
                static_cast<std::uint32_t>(*at) - static_cast<std::uint32_t>(KELVO_TEXT('0'));
            if (digit > 9) break;
            value = value * 10 + digit;
        }
        // Anything but a point ends the digits early, and so does a point at the piece's start,
        // which belongs to the piece.
        const bool digitsOnly = at == end || (*at == kPoint && at != start);
        if (!digitsOnly || at - start > kUnsaturatedDigits) {
            at = PieceEnd(start, end);
            value = static_cast<std::uint32_t>(
                ToInteger(TextView(start, static_cast<std::size_t>(at - start))));
        }
        parsed = parsed << 16 | (value & 0xFFFFu);
        if (part + 1 < kParts) {
            if (at == end) return false;  // fewer than four parts
            ++at;                         // the split point
        }
    }
    if (at != end) return false;  // a split point behind the fourth part: a fifth part
    version = parsed;
    return true;
}

// The usual text, four runs of one to nine digits between single points, in one loop, which
// the name composition runs on every call; for such a text the rules give just those numbers.
// Nothing for any other text, which is left to the piece-by-piece parse.
template <class AtEnd>
std::optional<std::uint64_t> UsualVersion(const Char* at, AtEnd atEnd) noexcept {
    constexpr int kSplits = 3;
    constexpr std::size_t kUnsaturatedDigits = 9;
    std::uint64_t parsed = 0;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    int splits = 0;
    // digits - 1 wraps for no digits: a point at a piece's start, or an empty last piece.
    for (; !atEnd(at); ++at) {
        const Char c = *at;
        const std::uint32_t digit =
            static_cast<std::uint32_t>(c) - static_cast<std::uint32_t>(KELVO_TEXT('0'));
        if (digit <= 9) {
            value = value * 10 + digit;
            ++digits;
            continue;
        }
        if (c != KELVO_TEXT('.') || digits - 1 >= kUnsaturatedDigits || splits == kSplits)
            return std::nullopt;
        parsed = parsed << 16 | (value & 0xFFFFu);
        value = 0;
        digits = 0;
        ++splits;
    }
    if (splits != kSplits || digits - 1 >= kUnsaturatedDigits) return std::nullopt;
    return parsed << 16 | (value & 0xFFFFu);
}

template <class Text>
bool ArchitectureOf(const Text& text, std::uint32_t& architecture) noexcept {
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

}  // namespace

bool ParsePackageVersion(TextView text, std::uint64_t& version) noexcept {
    const Char* const end = text.data() + text.size();
    const auto usual = UsualVersion(text.data(), [end](const Char* at) { return at == end; });
    if (!usual) return ParseVersionPieceByPiece(text, version);
    version = *usual;
    return true;
}

bool ParsePackageVersion(const Char* text, std::uint64_t& version) noexcept {
    const auto usual = UsualVersion(text, [](const Char* at) { return *at == KELVO_TEXT('\0'); });
    if (!usual) return ParseVersionPieceByPiece(text, version);
    version = *usual;
    return true;
}

bool ParseProcessorArchitecture(TextView text, std::uint32_t& architecture) noexcept {
    return ArchitectureOf(text, architecture);
}

bool ParseProcessorArchitecture(const Char* text, std::uint32_t& architecture) noexcept {
    return ArchitectureOf(text, architecture);
}

}  // namespace kelvo::identity

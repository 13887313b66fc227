#include "identity/identity_fields.h"

#include <array>
#include <limits>

namespace kelvo::identity {
namespace {

constexpr bool IsAsciiWhiteSpace(Char c) noexcept {
    return c == KELVO_TEXT(' ') || (c >= KELVO_TEXT('\t') && c <= KELVO_TEXT('\r'));
}

constexpr bool IsDecimalDigit(Char c) noexcept {
    return c >= KELVO_TEXT('0') && c <= KELVO_TEXT('9');
}

std::uint16_t Low16Bits(std::int32_t value) noexcept {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

struct ArchitectureName {
    TextView name;
    std::uint32_t number;
};

// Searched in this order; the first exact match wins.
constexpr std::array<ArchitectureName, 5> kArchitectures{{
    {KELVO_TEXT("neutral"), 11},
    {KELVO_TEXT("x86"), 0},
    {KELVO_TEXT("x64"), 9},
    {KELVO_TEXT("arm"), 5},
    {KELVO_TEXT("arm64"), 12},
}};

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

// One pass with the splitting rule of ForEachPiece, into four fixed slots: a fourth split
// already makes the text no version, so nothing beyond four parts is ever kept and no memory
// is needed.
bool ParsePackageVersion(TextView text, std::uint64_t& version) noexcept {
    constexpr Char kPoint = KELVO_TEXT('.');
    // No text has no part; a point at the start stops the splitting, leaving one part.
    if (text.empty() || text[0] == kPoint) return false;
    constexpr std::size_t kSplits = 3;
    std::array<std::int32_t, kSplits + 1> parts{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (text[at] != kPoint) continue;
        if (count == kSplits) return false;  // a fifth part
        parts[count++] = ToInteger(TextView(text.data() + start, at - start));
        start = at + 1;
        ++at;  // a part's first character is never a split point
    }
    if (count != kSplits) return false;
    parts[kSplits] = ToInteger(TextView(text.data() + start, text.size() - start));

    std::uint64_t parsed = 0;
    for (const std::int32_t part : parts) parsed = parsed << 16 | Low16Bits(part);
    version = parsed;
    return true;
}

bool ParseProcessorArchitecture(TextView text, std::uint32_t& architecture) noexcept {
    for (const ArchitectureName& known : kArchitectures) {
        if (known.name == text) {
            architecture = known.number;
            return true;
        }
    }
    return false;
}

}  // namespace kelvo::identity

// The identity fields that callers pass as text, turned into the numbers of the platform's
// package identity record. The digit conversion is our own, with the C runtime's _wtoi rules,
// so that both hosts give the same numbers whatever their locale.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace kelvo::identity {

using TextView = std::basic_string_view<Char>;

// _wtoi: skips leading ASCII white space, takes one optional sign, then reads decimal digits
// up to the first other character. No digits give 0; values beyond the signed 32-bit range
// saturate at its limits.
std::int32_t ToInteger(TextView text) noexcept;

// Cuts `text` at `separator` and appends every piece, converted with ToInteger, to `parts`.
// Only a separator that is not directly behind the previous split point splits: a second
// separator in a row starts the next piece (which then converts to 0), a separator at the very
// start stops the splitting (the whole text is one piece), and a trailing separator leaves a
// last, empty piece. An empty text gives no pieces. Always answers true.
bool SplitToIntegers(TextView text, Char separator, std::vector<std::int32_t>& parts);

// "Major.Minor.Build.Revision" into Major << 48 | Minor << 32 | Build << 16 | Revision. Each
// part keeps the low 16 bits of its value (no range test). False, with `version` untouched,
// unless the text splits into exactly four pieces (as SplitToIntegers splits). Needs no memory.
bool ParsePackageVersion(TextView text, std::uint64_t& version) noexcept;
// The same for a NUL-terminated text (not null), as callers pass it: read once, without
// taking its length.
bool ParsePackageVersion(const Char* text, std::uint64_t& version) noexcept;

// "neutral", "x86", "x64", "arm" or "arm64", compared exactly (case-sensitive, no trimming),
// into the platform's processor-architecture number. False, with `architecture` untouched,
// for any other text.
bool ParseProcessorArchitecture(TextView text, std::uint32_t& architecture) noexcept;
// The same for a NUL-terminated text (not null), read no further than it matches.
bool ParseProcessorArchitecture(const Char* text, std::uint32_t& architecture) noexcept;

}  // namespace kelvo::identity

// The identity fields that callers pass as text, turned into the numbers of the platform's
// package identity record. The digit conversion is our own, with the C runtime's _wtoi rules,
// so that both hosts give the same numbers whatever their locale.
#pragma once

#include <cstdint>

#include "platform/text.h"

namespace kelvo::identity {

// "Major.Minor.Build.Revision" (NUL-terminated, not null) into Major << 48 | Minor << 32 |
// Build << 16 | Revision, in one pass without taking the text's length. The text is cut at
// points: one that begins it stops the cutting (the whole text is one piece), a point directly
// behind a split point starts the next piece rather than splitting, and a point at the end
// leaves a last, empty piece. Each piece converts as the C runtime's _wtoi (ASCII white space,
// one sign, decimal digits up to the first other character, saturated at the signed 32-bit
// limits) and keeps the low 16 bits of its value. False, with `version` untouched, unless there
// are exactly four pieces. Needs no memory.
bool ParsePackageVersion(const Char* text, std::uint64_t& version) noexcept;

// "neutral", "x86", "x64", "arm" or "arm64" (NUL-terminated, not null), compared exactly
// (case-sensitive, no trimming), into the platform's processor-architecture number, reading the
// text no further than it matches. False, with `architecture` untouched, for any other text.
bool ParseProcessorArchitecture(const Char* text, std::uint32_t& architecture) noexcept;

}  // namespace kelvo::identity

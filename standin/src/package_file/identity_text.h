// The manifest's identity texts as the manifest schema allows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace standin::package_file {

// "Major.Minor.Build.Revision", four decimal parts 0-65535 without leading zeros, as
// Major << 48 | Minor << 32 | Build << 16 | Revision.
std::optional<std::uint64_t> ParseVersion(std::string_view text);

// "x86", "arm", "x64", "neutral", "arm64" or "x86a64" as the platform's architecture code.
std::optional<std::uint32_t> ParseArchitecture(std::string_view text);

// 3 to 50 characters of A-Z a-z 0-9 . -
bool IsValidPackageName(std::string_view text);

// 0 to 30 characters of A-Z a-z 0-9 . -
bool IsValidResourceId(std::string_view text);

// A URI scheme (a letter, then letters, digits, + - .) of at most 39 characters.
bool IsValidProtocolName(std::string_view text);

}  // namespace standin::package_file

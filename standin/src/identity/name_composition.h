// Package names as the platform composes them, for the stand-in's kernel32 routines and for its
// repository (names of seeded and deployed packages, dependency families), so that a name made
// here is the name the platform makes.
//
//   full name    Name_Version_Architecture_ResourceId_PublisherId
//   family name  Name_PublisherId
//
// Version is printed as four decimal parts ("10.2103.8.0"), the architecture in lower case
// ("x64"), an empty resource id leaves two underscores in a row, and case is kept as given.
// The publisher id is 13 characters derived from the publisher text (PublisherId below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <platform_sdk.h>

namespace standin::identity {

// Field limits in UTF-16 units, without a terminating NUL.
inline constexpr std::size_t kMinNameLength = 3;
inline constexpr std::size_t kMaxNameLength = 50;
inline constexpr std::size_t kMaxResourceIdLength = 30;
inline constexpr std::size_t kMaxPublisherLength = 8192;
inline constexpr std::size_t kPublisherIdLength = 13;
inline constexpr std::size_t kMaxVersionLength = 23;      // "65535.65535.65535.65535"
inline constexpr std::size_t kMaxArchitectureLength = 7;  // "neutral"
inline constexpr std::size_t kMaxFullNameLength = 127;
inline constexpr std::size_t kMaxFamilyNameLength = 64;

// The alphabet of publisher ids: digits and lower-case letters without i, l, o and u.
inline constexpr std::u16string_view kPublisherIdAlphabet = u"0123456789abcdefghjkmnpqrstvwxyz";

// The fields of a package identity, as the platform's PACKAGE_ID carries them. The views must
// outlive the call they are passed to.
struct PackageIdentity {
    std::u16string_view name{};
    std::uint64_t version = 0;  // Major << 48 | Minor << 32 | Build << 16 | Revision
    std::uint32_t architecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
    std::u16string_view publisher{};
    std::u16string_view resourceId{};   // empty: none
    std::u16string_view publisherId{};  // empty: derived from `publisher`; else used as it is
};

// The 13-character publisher id: SHA-256 of the publisher text exactly as given, encoded as
// UTF-16LE without BOM or NUL; the first 8 bytes as a big-endian 64-bit number, shifted left by
// one bit, cut into 13 groups of 5 bits from the top, each mapped through kPublisherIdAlphabet.
// Any text is hashed; whether it is a valid publisher is IsValidPublisher's matter.
std::u16string PublisherId(std::u16string_view publisher);

// "Major.Minor.Build.Revision" in decimal, without padding.
std::u16string FormatVersion(std::uint64_t version);

// The printed name of a processor-architecture code: 0 "x86", 5 "arm", 9 "x64", 11 "neutral",
// 12 "arm64", 14 "x86a64" (x86 on arm64); no value for any other code.
std::optional<std::u16string_view> ArchitectureName(std::uint32_t architecture) noexcept;
// The inverse of ArchitectureName, for the same lower-case names only.
std::optional<std::uint32_t> ArchitectureFromName(std::u16string_view name) noexcept;

// Field rules. A name is 3 to 50 characters of A-Z a-z 0-9 . -; a resource id is 0 to 30 of
// them, or "~" alone (bundles). Both refuse, without regard to case: "." and "..", the device
// names con, prn, aux, nul, com1-com9 and lpt1-lpt9, a device name followed by "." and
// anything, a text starting with "xn--", ending with "." or containing ".xn--".
bool IsValidPackageName(std::u16string_view name) noexcept;
bool IsValidResourceId(std::u16string_view resourceId) noexcept;
// 1 to 8192 characters of any kind.
bool IsValidPublisher(std::u16string_view publisher) noexcept;
// Exactly 13 characters of kPublisherIdAlphabet.
bool IsValidPublisherId(std::u16string_view publisherId) noexcept;

// The full name of `identity`, or no value when a field breaks its rule: the name, the resource
// id, the architecture (one of ArchitectureName's codes), and the publisher id when given, else
// the publisher (not looked at when a publisher id is given). Every version is valid.
std::optional<std::u16string> ComposeFullName(const PackageIdentity& identity);

// The family name of `identity`, or no value when the name, the resource id or the publisher
// (id) breaks its rule; version and architecture are not looked at.
std::optional<std::u16string> ComposeFamilyName(const PackageIdentity& identity);

}  // namespace standin::identity

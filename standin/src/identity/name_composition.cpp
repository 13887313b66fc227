/*
 * Checks the fields of a package identity and joins them with underscores into full and family
 * names. ComposeFullName and ComposeFamilyName test the fields first and build text only when all
 * those they look at pass, so a caller gets a complete name or no value. Both take the publisher
 * part from ResolvedPublisherId, which accepts a given id or derives one by hashing the publisher.
 * The character and pattern helpers work on ASCII alone and expect their patterns in lower case.
 * Nothing here keeps state between calls.
 */
#include "identity/name_composition.h"

#include "runtime/sha256.h"

#include <array>
#include <new>
#include <vector>

namespace standin::identity {
namespace {

// 50 + 1 + 23 + 1 + 7 + 1 + 30 + 1 + 13 = 127, the four ones being the underscores. A raised field
// limit stops the build here, which is why ComposeFullName needs no length check of its own.
static_assert(kMaxNameLength + 1 + kMaxVersionLength + 1 + kMaxArchitectureLength + 1 +
                      kMaxResourceIdLength + 1 + kPublisherIdLength ==
                  kMaxFullNameLength,
              "valid fields always give a full name within the platform's limit");
static_assert(kMaxNameLength + 1 + kPublisherIdLength == kMaxFamilyNameLength,
              "valid fields always give a family name within the platform's limit");
// A five-bit group has a value from 0 to 31, so PublisherId can index the alphabet without a
// bounds check.
static_assert(kPublisherIdAlphabet.size() == 32);

struct Architecture {
    std::uint32_t code;
    std::u16string_view name;
};

// Serves both directions of the lookup, so codes and names must each stay unique. A name longer
// than kMaxArchitectureLength would break the sum asserted above.
constexpr std::array<Architecture, 6> kArchitectures{{
    {PROCESSOR_ARCHITECTURE_INTEL, u"x86"},
    {PROCESSOR_ARCHITECTURE_ARM, u"arm"},
    {PROCESSOR_ARCHITECTURE_AMD64, u"x64"},
    {PROCESSOR_ARCHITECTURE_NEUTRAL, u"neutral"},
    {PROCESSOR_ARCHITECTURE_ARM64, u"arm64"},
    {PROCESSOR_ARCHITECTURE_IA32_ON_ARM64, u"x86a64"},
}};

// Kept in lower case because HoldsAt folds only the text it searches, not the pattern.
constexpr std::array<std::u16string_view, 22> kDeviceNames{
    u"con",  u"prn",  u"aux",  u"nul",  u"com1", u"com2", u"com3", u"com4",
    u"com5", u"com6", u"com7", u"com8", u"com9", u"lpt1", u"lpt2", u"lpt3",
    u"lpt4", u"lpt5", u"lpt6", u"lpt7", u"lpt8", u"lpt9"};

constexpr bool IsNameCharacter(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-';
}

constexpr char16_t AsciiLower(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Whether `text` holds `lowerPattern` at `at`, ignoring the case of ASCII letters.
bool HoldsAt(std::u16string_view text, std::size_t at, std::u16string_view lowerPattern) noexcept {
    // The first test must precede the subtraction, which is unsigned and would wrap to a huge
    // value for an `at` beyond the end. IsProhibitedForm relies on this when it looks for a dot
    // just after a device name.
    if (at > text.size() || text.size() - at < lowerPattern.size()) return false;
    for (std::size_t i = 0; i < lowerPattern.size(); ++i) {
        if (AsciiLower(text[at + i]) != lowerPattern[i]) return false;
    }
    return true;
}

bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view lowerPattern) noexcept {
    return text.size() == lowerPattern.size() && HoldsAt(text, 0, lowerPattern);
}

bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view lowerPattern) noexcept {
    // Adding on the left avoids an unsigned subtraction that would wrap for a text shorter than
    // the pattern; such a text simply never enters the loop.
    for (std::size_t at = 0; at + lowerPattern.size() <= text.size(); ++at) {
        if (HoldsAt(text, at, lowerPattern)) return true;
    }
    return false;
}

// The forms that names and resource ids may not take (the file system's device names among
// them), for a text already known to be of the name alphabet.
bool IsProhibitedForm(std::u16string_view field) noexcept {
    if (field == u"." || field == u"..") return true;
    for (const std::u16string_view device : kDeviceNames) {
        if (EqualsIgnoringCase(field, device)) return true;
        // "con.txt" is refused here, while "console" and "com10" pass because no dot follows the
        // device name.
        if (HoldsAt(field, 0, device) && HoldsAt(field, device.size(), u".")) return true;
    }
    // The emptiness test guards back(), which is undefined on an empty view.
    return HoldsAt(field, 0, u"xn--") || (!field.empty() && field.back() == u'.') ||
           ContainsIgnoringCase(field, u".xn--");
}

bool IsOfNameAlphabet(std::u16string_view field) noexcept {
    for (const char16_t c : field) {
        if (!IsNameCharacter(c)) return false;
    }
    return true;
}

std::optional<std::u16string> ResolvedPublisherId(const PackageIdentity& identity) {
    // A given id wins outright: a malformed one fails the whole name and does not fall back to
    // hashing the publisher.
    if (!identity.publisherId.empty()) {
        if (!IsValidPublisherId(identity.publisherId)) return std::nullopt;
        return std::u16string(identity.publisherId);
    }
    if (!IsValidPublisher(identity.publisher)) return std::nullopt;
    return PublisherId(identity.publisher);
}

}  // namespace

std::u16string PublisherId(std::u16string_view publisher) {
    std::vector<unsigned char> utf16le;
    utf16le.reserve(publisher.size() * 2);
    // The low byte is written first by hand, so the hash does not depend on the host's byte order:
    // "A" becomes the bytes 41 00.
    for (const char16_t unit : publisher) {
        utf16le.push_back(static_cast<unsigned char>(unit & 0xFFu));
        utf16le.push_back(static_cast<unsigned char>(unit >> 8));
    }

    const Sha256Digest digest = Sha256::Of(utf16le.data(), utf16le.size());

    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = head << 8 | digest[i];

    // The 65-bit value head << 1, read five bits at a time from the top: group i covers bits
    // 64 - 5i down to 60 - 5i, which are bits 63 - 5i down to 59 - 5i of `head`; the last group
    // is the low four bits of `head` and the zero shifted in.
    std::u16string id(kPublisherIdLength, u'0');
    // Runs for groups 0 to 11, with shifts from 59 down to 4, which leaves bits 3 to 0 for the
    // last character.
    for (std::size_t group = 0; group + 1 < kPublisherIdLength; ++group) {
        id[group] = kPublisherIdAlphabet[(head >> (59 - 5 * group)) & 0x1Fu];
    }
    // The shifted-in zero makes this index even: low bits 1111 give 30, which is "y".
    id[kPublisherIdLength - 1] = kPublisherIdAlphabet[(head & 0x0Fu) << 1];
    return id;
}

std::u16string FormatVersion(std::uint64_t version) {
    std::u16string text;
    // Takes the 16-bit parts from the top down: 0x000A083700080000 gives 10, 2103, 8 and 0.
    for (int shift = 48; shift >= 0; shift -= 16) {
        const std::string part = std::to_string((version >> shift) & 0xFFFFu);
        text.append(part.begin(), part.end());
        if (shift > 0) text.push_back(u'.');
    }
    return text;
}

std::optional<std::u16string_view> ArchitectureName(std::uint32_t architecture) noexcept {
    for (const Architecture& known : kArchitectures) {
        if (known.code == architecture) return known.name;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ArchitectureFromName(std::u16string_view name) noexcept {
    for (const Architecture& known : kArchitectures) {
        if (known.name == name) return known.code;
    }
    return std::nullopt;
}

bool IsValidPackageName(std::u16string_view name) noexcept {
    return name.size() >= kMinNameLength && name.size() <= kMaxNameLength &&
           IsOfNameAlphabet(name) && !IsProhibitedForm(name);
}

bool IsValidResourceId(std::u16string_view resourceId) noexcept {
    // Accepted ahead of the other rules, since "~" is not in the name alphabet and would fail
    // them.
    if (resourceId == u"~") return true;
    return resourceId.size() <= kMaxResourceIdLength && IsOfNameAlphabet(resourceId) &&
           (resourceId.empty() || !IsProhibitedForm(resourceId));
}

bool IsValidPublisher(std::u16string_view publisher) noexcept {
    return !publisher.empty() && publisher.size() <= kMaxPublisherLength;
}

bool IsValidPublisherId(std::u16string_view publisherId) noexcept {
    if (publisherId.size() != kPublisherIdLength) return false;
    for (const char16_t c : publisherId) {
        if (kPublisherIdAlphabet.find(c) == std::u16string_view::npos) return false;
    }
    return true;
}

std::optional<std::u16string> ComposeFullName(const PackageIdentity& identity) {
    const std::optional<std::u16string_view> architecture = ArchitectureName(identity.architecture);
    if (!architecture || !IsValidPackageName(identity.name) ||
        !IsValidResourceId(identity.resourceId)) {
        return std::nullopt;
    }
    std::optional<std::u16string> publisherId = ResolvedPublisherId(identity);
    if (!publisherId) return std::nullopt;

    std::u16string fullName;
    fullName.reserve(kMaxFullNameLength);
    fullName.append(identity.name).push_back(u'_');
    fullName.append(FormatVersion(identity.version)).push_back(u'_');
    fullName.append(*architecture).push_back(u'_');
    fullName.append(identity.resourceId).push_back(u'_');
    fullName.append(*publisherId);
    return fullName;
}

std::optional<std::u16string> ComposeFamilyName(const PackageIdentity& identity) {
    // The resource id is checked although it does not appear in the family name, so an identity
    // with a bad one gets neither name.
    if (!IsValidPackageName(identity.name) || !IsValidResourceId(identity.resourceId)) {
        return std::nullopt;
    }
    std::optional<std::u16string> publisherId = ResolvedPublisherId(identity);
    if (!publisherId) return std::nullopt;

    std::u16string familyName;
    familyName.reserve(kMaxFamilyNameLength);
    familyName.append(identity.name).push_back(u'_');
    familyName.append(*publisherId);
    return familyName;
}

}  // namespace standin::identity

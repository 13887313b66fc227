// Names composed as the platform composes them: real names that Windows prints, and the
// platform's field rules.
#include <gtest/gtest.h>

#include <string>

#include "identity/name_composition.h"

namespace standin::identity {
namespace {

// The publisher id is a hash of this exact text, so a change of even one space here would break
// the expected names below.
constexpr char16_t kMicrosoftCorporation[] =
    u"CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
constexpr char16_t kMicrosoftWindows[] =
    u"CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
// Covers letters outside ASCII. The escapes keep the hashed text independent of the encoding in
// which the source file is read.
constexpr char16_t kBakery[] = u"CN=J\u00FCrgen M\u00FCller, O=B\u00E4ckerei Z\u00FCrich, C=CH";

// Packs four 16-bit fields with the major number on top, so Version(1, 2, 3, 4) is
// 0x0001000200030004. Each field is widened before its shift, because shifting a promoted 32-bit
// int by 32 or 48 bits is undefined.
constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

PackageIdentity Valid() {
    return {.name = u"Contoso.App",
            .version = Version(1, 0, 0, 0),
            .architecture = PROCESSOR_ARCHITECTURE_AMD64,
            .publisher = u"CN=Dave"};
}

TEST(PublisherId, MatchesTheIdsRealSystemsPrint) {
    const struct {
        std::u16string publisher;
        std::u16string id;
    } pairs[] = {
        {kMicrosoftCorporation, u"8wekyb3d8bbwe"},
        {kMicrosoftWindows, u"cw5n1h2txyewy"},
        {u"CN=Dave", u"tbz3402trp7yy"},
        {u"CN=Msix Testing, O=Msix Testing Corporation, S=Some-State, C=US", u"fxkeb4dgdm144"},
        {kBakery, u"j90cdhp8cvp0e"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(::testing::PrintToString(pair.publisher));
        EXPECT_EQ(PublisherId(pair.publisher), pair.id);
        // The computed id must also pass the check that a caller's own id has to pass, so the hash
        // encoding and the id rule cannot drift apart.
        EXPECT_TRUE(IsValidPublisherId(PublisherId(pair.publisher)));
    }
}

TEST(PublisherId, HashesThePublisherExactlyAsGiven) {
    // No case change, no trimming, no reordering of the name's parts.
    EXPECT_NE(PublisherId(u"CN=dave"), u"tbz3402trp7yy");
    EXPECT_NE(PublisherId(u" CN=Dave"), u"tbz3402trp7yy");
    EXPECT_NE(PublisherId(u"CN=Dave "), u"tbz3402trp7yy");
    // The same parts as in kMicrosoftWindows with the country moved to the front: an equivalent
    // name to a reader, but another text to the hash.
    EXPECT_NE(PublisherId(u"C=US, CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, "
                          u"S=Washington"),
              u"cw5n1h2txyewy");
}

TEST(ComposeFullName, GivesTheNamesWindowsPrints) {
    // Between them the cases use the six architecture names, the highest and lowest version, and
    // resource ids that are absent, a language, "~" and "neutral". An absent resource id still
    // keeps its separator, hence the double underscore in some names.
    const struct {
        PackageIdentity identity;
        std::u16string fullName;
    } cases[] = {
        {{.name = u"Microsoft.WindowsCalculator",
          .version = Version(10, 2103, 8, 0),
          .architecture = PROCESSOR_ARCHITECTURE_AMD64,
          .publisher = kMicrosoftCorporation},
         u"Microsoft.WindowsCalculator_10.2103.8.0_x64__8wekyb3d8bbwe"},
        {{.name = u"Microsoft.Windows.ShellExperienceHost",
          .version = Version(10, 0, 19041, 1023),
          .architecture = PROCESSOR_ARCHITECTURE_NEUTRAL,
          .publisher = kMicrosoftWindows,
          .resourceId = u"neutral"},
         u"Microsoft.Windows.ShellExperienceHost_10.0.19041.1023_neutral_neutral_cw5n1h2txyewy"},
        {{.name = u"Baeckerei.Kasse",
          .version = Version(65535, 65535, 65535, 65535),
          .architecture = PROCESSOR_ARCHITECTURE_ARM64,
          .publisher = kBakery,
          .resourceId = u"de-CH"},
         u"Baeckerei.Kasse_65535.65535.65535.65535_arm64_de-CH_j90cdhp8cvp0e"},
        {{.name = u"Contoso.Suite",
          .version = Version(2, 0, 0, 7),
          .architecture = PROCESSOR_ARCHITECTURE_INTEL,
          .publisher = u"CN=Dave",
          .resourceId = u"~"},
         u"Contoso.Suite_2.0.0.7_x86_~_tbz3402trp7yy"},
        {{.name = u"Contoso.Legacy",
          .version = 0,
          .architecture = PROCESSOR_ARCHITECTURE_IA32_ON_ARM64,
          .publisher = u"CN=Dave"},
         u"Contoso.Legacy_0.0.0.0_x86a64__tbz3402trp7yy"},
        {{.name = u"Contoso.Arm",
          .version = Version(1, 2, 3, 4),
          .architecture = PROCESSOR_ARCHITECTURE_ARM,
          .publisher = u"CN=Dave"},
         u"Contoso.Arm_1.2.3.4_arm__tbz3402trp7yy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fullName));
        // The result is an optional, and an empty one is unequal to any text, so a refused
        // identity fails here without being dereferenced.
        EXPECT_EQ(ComposeFullName(c.identity), c.fullName);
    }
}

TEST(ComposeFamilyName, IgnoresVersionArchitectureAndResourceId) {
    PackageIdentity calculator{.name = u"Microsoft.WindowsCalculator",
                               .version = Version(10, 2103, 8, 0),
                               .architecture = PROCESSOR_ARCHITECTURE_AMD64,
                               .publisher = kMicrosoftCorporation,
                               .resourceId = u"en-us"};
    EXPECT_EQ(ComposeFamilyName(calculator), u"Microsoft.WindowsCalculator_8wekyb3d8bbwe");
    // Any architecture code, even one the full name refuses.
    calculator.version = 0;
    // The family name has no architecture part, so a code without a name does no harm there, while
    // the full name cannot be composed.
    calculator.architecture = 0xFFFF;
    EXPECT_EQ(ComposeFamilyName(calculator), u"Microsoft.WindowsCalculator_8wekyb3d8bbwe");
    EXPECT_FALSE(ComposeFullName(calculator).has_value());
}

TEST(ComposeFullName, UsesAGivenPublisherIdAsItIs) {
    PackageIdentity identity = Valid();
    // Thirteen characters from the id alphabet, as the rule demands. The publisher is still
    // CN=Dave, whose own id is tbz3402trp7yy, so the expected names show that the given id wins
    // over the hash.
    identity.publisherId = u"0123456789abc";
    EXPECT_EQ(ComposeFullName(identity), u"Contoso.App_1.0.0.0_x64__0123456789abc");
    EXPECT_EQ(ComposeFamilyName(identity), u"Contoso.App_0123456789abc");

    // The publisher is then not needed at all.
    identity.publisher = {};
    EXPECT_EQ(ComposeFamilyName(identity), u"Contoso.App_0123456789abc");
}

// Upper case is copied through unchanged, even though the rules for device names and the "xn--"
// prefix ignore case.
TEST(ComposeFullName, KeepsTheCaseOfEveryField) {
    PackageIdentity identity = Valid();
    identity.name = u"CONTOSO.app";
    identity.resourceId = u"EN-us";
    EXPECT_EQ(ComposeFullName(identity), u"CONTOSO.app_1.0.0.0_x64_EN-us_tbz3402trp7yy");
}

TEST(FieldRules, PackageNames) {
    // A name has 3 to 50 characters: ASCII letters, digits, dots and hyphens. A device name is
    // refused when it is the whole name or stands before the first dot, so "con.app" fails while
    // "conx" and "com10" pass. "xn--" is refused at the start and after a dot, and so is a dot at
    // the end.
    const struct {
        std::u16string name;
        bool valid;
    } cases[] = {
        {u"abc", true},
        {std::u16string(50, u'a'), true},
        {u"A-Z.a-z.0-9", true},
        {u"Contoso.con", true},  // a device name only matters at the start
        {u"com10", true},
        {u"conx", true},
        {u"xn-a", true},
        {u"ab", false},
        {std::u16string(51, u'a'), false},
        {u"", false},
        {u"has space", false},
        {u"under_score", false},
        {u"tilde~", false},
        {u"~", false},
        {u"J\u00FCrgen", false},
        {u"con", false},
        {u"CON", false},
        {u"Prn", false},
        {u"aux", false},
        {u"nul", false},
        {u"com1", false},
        {u"COM9", false},
        {u"lpt1", false},
        {u"LpT9", false},
        {u"con.app", false},
        {u"NUL.x", false},
        {u"lpt5.Contoso", false},
        {u"xn--app", false},
        {u"XN--app", false},
        {u"Contoso.", false},
        {u"Contoso.xn--app", false},
        {u"Contoso.XN--app", false},
        {u"...", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(IsValidPackageName(c.name), c.valid);
        PackageIdentity identity = Valid();
        identity.name = c.name;
        // Each case is checked three ways, so that neither composer can accept a name the rule
        // refuses, or refuse one it accepts.
        EXPECT_EQ(ComposeFullName(identity).has_value(), c.valid);
        EXPECT_EQ(ComposeFamilyName(identity).has_value(), c.valid);
    }
}

TEST(FieldRules, ResourceIds) {
    // Nearly the rules of the package name, with other limits: empty is allowed, one character is
    // enough and 30 is the maximum. The tilde is accepted only as the whole id, so "~" passes
    // while "~~" and "en~" fail.
    const struct {
        std::u16string resourceId;
        bool valid;
    } cases[] = {
        {u"", true},
        {u"~", true},
        {u"en-us", true},
        {u"x", true},
        {std::u16string(30, u'r'), true},
        {std::u16string(31, u'r'), false},
        {u"~~", false},
        {u"en~", false},
        {u"en_us", false},
        {u".", false},
        {u"..", false},
        {u"aux", false},
        {u"Com3.x", false},
        {u"xn--x", false},
        {u"en.", false},
        {u"a.xn--b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.resourceId));
        EXPECT_EQ(IsValidResourceId(c.resourceId), c.valid);
        PackageIdentity identity = Valid();
        identity.resourceId = c.resourceId;
        EXPECT_EQ(ComposeFullName(identity).has_value(), c.valid);
        // The family name does not contain the resource id, yet an invalid one still makes its
        // composition fail.
        EXPECT_EQ(ComposeFamilyName(identity).has_value(), c.valid);
    }
}

TEST(FieldRules, PublishersAndPublisherIds) {
    // Only the length limits are tested here, 1 to 8192 characters. The single letter shows that
    // the text need not be a well-formed distinguished name.
    EXPECT_TRUE(IsValidPublisher(u"C"));
    EXPECT_TRUE(IsValidPublisher(std::u16string(8192, u'p')));
    EXPECT_FALSE(IsValidPublisher(std::u16string(8193, u'p')));
    EXPECT_FALSE(IsValidPublisher(u""));

    EXPECT_TRUE(IsValidPublisherId(u"8wekyb3d8bbwe"));
    EXPECT_FALSE(IsValidPublisherId(u"8wekyb3d8bbw"));    // 12
    EXPECT_FALSE(IsValidPublisherId(u"8wekyb3d8bbwee"));  // 14
    EXPECT_FALSE(IsValidPublisherId(u"8WEKYB3D8BBWE"));   // upper case
    // The id alphabet is the digits and the lower-case letters without i, l, o and u, which makes
    // 32 characters. Replacing the first character keeps the length at 13, so only the alphabet
    // can cause the refusal.
    for (const char16_t outside : {u'i', u'l', u'o', u'u', u'-', u'_'}) {
        std::u16string id = u"8wekyb3d8bbwe";
        id[0] = outside;
        EXPECT_FALSE(IsValidPublisherId(id)) << static_cast<char>(outside);
    }

    PackageIdentity noPublisher = Valid();
    // With neither a publisher nor a publisher id there is nothing to build the last part of
    // either name from.
    noPublisher.publisher = {};
    EXPECT_FALSE(ComposeFullName(noPublisher).has_value());
    EXPECT_FALSE(ComposeFamilyName(noPublisher).has_value());

    PackageIdentity badId = Valid();
    // Has the right length of 13 but characters outside the alphabet. The publisher is still
    // valid, so this also shows that a bad id is refused and not replaced by the hash.
    badId.publisherId = u"not-an-id-too";
    EXPECT_FALSE(ComposeFullName(badId).has_value());
    EXPECT_FALSE(ComposeFamilyName(badId).has_value());
}

TEST(FieldRules, ArchitecturesOfTheFullName) {
    // The Windows codes for x86, ARM, x64, neutral, ARM64 and x86 on ARM64, in that order.
    for (const std::uint32_t known : {0u, 5u, 9u, 11u, 12u, 14u}) {
        PackageIdentity identity = Valid();
        identity.architecture = known;
        EXPECT_TRUE(ComposeFullName(identity).has_value()) << known;
        // The round trip dereferences the name, so the list above may hold only codes that have
        // one.
        EXPECT_EQ(ArchitectureFromName(*ArchitectureName(known)), known);
    }
    // Being a real Windows code is not enough: 6 is Itanium and 10 is x86 on Win64, and neither
    // has a name here.
    for (const std::uint32_t unknown : {1u, 6u, 10u, 13u, 0xFFFFu, 0xFFFFFFFFu}) {
        PackageIdentity identity = Valid();
        identity.architecture = unknown;
        EXPECT_FALSE(ComposeFullName(identity).has_value()) << unknown;
        EXPECT_FALSE(ArchitectureName(unknown).has_value()) << unknown;
    }
    // The lookup distinguishes case and knows only the spelling used in full names, which is
    // "x64".
    EXPECT_FALSE(ArchitectureFromName(u"X64").has_value());
    EXPECT_FALSE(ArchitectureFromName(u"amd64").has_value());
}

// Each part is as long as it can be: 50 for the name, 23 for the version, 7 for "neutral", 30 for
// the resource id and 13 for the publisher id. With four separators that makes 127 for the full
// name, and 50 + 1 + 13 = 64 for the family name.
TEST(ComposeFullName, LongestValidFieldsFitThePlatformsLimits) {
    const std::u16string name(kMaxNameLength, u'n');
    const std::u16string resourceId(kMaxResourceIdLength, u'r');
    const PackageIdentity longest{.name = name,
                                  .version = Version(65535, 65535, 65535, 65535),
                                  .architecture = PROCESSOR_ARCHITECTURE_NEUTRAL,
                                  .publisher = u"CN=Dave",
                                  .resourceId = resourceId};
    EXPECT_EQ(ComposeFullName(longest)->size(), kMaxFullNameLength);
    EXPECT_EQ(ComposeFamilyName(longest)->size(), kMaxFamilyNameLength);
}

}  // namespace
}  // namespace standin::identity

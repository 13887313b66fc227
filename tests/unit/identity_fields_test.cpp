// The version and architecture texts of the name-composing functions, parsed as the platform's
// C runtime would parse them, on every host alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "identity/identity_fields.h"

namespace kelvo::identity {
namespace {

// Outputs are preset to these values to show that a refused text leaves them alone. No case may
// expect one of them as a result, or a parse that wrote nothing could pass for a success.
constexpr std::uint64_t kUntouched = 0xDEADBEEFCAFEF00Dull;
constexpr std::uint32_t kUntouchedArchitecture = 0xA5A5A5A5u;

// Packs the parts with major in the top 16 bits and revision in the lowest, so 1, 2, 3, 4 gives
// 0x0001000200030004. The parts are widened before shifting, because a 16-bit value is promoted
// only to int, which is too narrow for a shift by 48.
constexpr std::uint64_t Version(std::uint16_t major, std::uint16_t minor, std::uint16_t build,
                                std::uint16_t revision) {
    return std::uint64_t{major} << 48 | std::uint64_t{minor} << 32 | std::uint64_t{build} << 16 |
           revision;
}

// When parsed is false the version is not compared; the test then expects the preset value to
// survive.
struct VersionCase {
    const char* why;
    std::u16string text;
    bool parsed;
    std::uint64_t version;  // when parsed
};

TEST(ParsePackageVersion, FollowsTheSplittingAndConversionRules) {
    const VersionCase cases[] = {
        {"four parts", u"1.2.3.4", true, 0x0001000200030004ull},
        {"large build", u"10.0.19041.1", true, Version(10, 0, 19041, 1)},
        {"largest parts", u"65535.65535.65535.65535", true, Version(65535, 65535, 65535, 65535)},
        {"three parts", u"1.2.3", false, 0},
        {"five parts", u"1.2.3.4.5", false, 0},
        {"empty text: no parts", u"", false, 0},
        {"trailing point: empty last part is 0", u"1.2.3.", true, Version(1, 2, 3, 0)},
        {"four parts and a trailing point: five", u"1.2.3.4.", false, 0},
        {"leading point: no split at all", u".1.2.3", false, 0},
        {"doubled point: '.2' is one part, 0", u"1..2.3.4", true, Version(1, 0, 3, 4)},
        {"doubled point: three parts", u"1..2.3", false, 0},
        {"tripled point: '.' is one part", u"1...2.3", true, Version(1, 0, 2, 3)},
        {"letters convert to 0", u"a.b.c.d", true, 0},
        {"trailing characters ignored", u"1.2.3.4x", true, Version(1, 2, 3, 4)},
        {"but not a fifth part behind them", u"1.2.3.4x.5", false, 0},
        {"leading space skipped", u" 1.2.3.4", true, Version(1, 2, 3, 4)},
        {"white space behind a point skipped", u"1.\t2.\n3.\r4", true, Version(1, 2, 3, 4)},
        {"plus sign", u"+1.2.3.4", true, Version(1, 2, 3, 4)},
        {"65536 keeps its low 16 bits", u"65536.1.1.1", true, Version(0, 1, 1, 1)},
        {"70000 keeps its low 16 bits", u"70000.0.0.0", true, Version(4464, 0, 0, 0)},
        {"-1 in two's complement", u"-1.0.0.0", true, Version(65535, 0, 0, 0)},
        {"too large saturates, not wraps", u"99999999999.0.0.0", true, Version(65535, 0, 0, 0)},
        {"2^32 + 1 saturates, not wraps to 1", u"4294967297.0.0.0", true, Version(65535, 0, 0, 0)},
        {"too small saturates at the smallest", u"-99999999999.0.0.0", true, Version(0, 0, 0, 0)},
        {"trailing doubled point: 1, 2 and '.'", u"1.2..", false, 0},
        {"only points: one part", u"...", false, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.why);
        std::uint64_t version = kUntouched;
        EXPECT_EQ(ParsePackageVersion(c.text.c_str(), version), c.parsed);
        EXPECT_EQ(version, c.parsed ? c.version : kUntouched);
    }
}

// The reference for the exhaustive comparison: the rules written out the obvious way, a
// conversion with the C runtime's _wtoi rules and a splitting step that collects every piece.
std::int32_t ReferenceToInteger(std::u16string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[at] - u'0'), 1ll << 31);
    if (negative) return static_cast<std::int32_t>(-magnitude);
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(magnitude, std::numeric_limits<std::int32_t>::max()));
}

// Cut at `separator` from the start, the next one searched from one character behind the
// piece's start; a split point right at the piece's start ends the cutting.
std::vector<std::int32_t> ReferenceSplit(std::u16string_view text, char16_t separator) {
    std::vector<std::int32_t> parts;
    std::size_t start = 0;
    std::size_t split = text.find(separator);
    while (split != std::u16string_view::npos && split != start) {
        parts.push_back(ReferenceToInteger(text.substr(start, split - start)));
        start = split + 1;
        split = text.find(separator, start + 1);
    }
    if (!text.empty()) parts.push_back(ReferenceToInteger(text.substr(start)));
    return parts;
}

bool ReferenceVersion(const std::u16string& text, std::uint64_t& version) {
    const std::vector<std::int32_t> parts = ReferenceSplit(text, u'.');
    if (parts.size() != 4) return false;
    version = 0;
    for (const std::int32_t part : parts) version = version << 16 | (part & 0xFFFF);
    return true;
}

// Every text of up to six characters over an alphabet that reaches each path of the one-pass
// parse (digits, points in any run, a sign, white space, a letter), and long digit runs around
// the saturation, agree with the rules.
TEST(ParsePackageVersion, AgreesWithTheRulesOnEveryShortText) {
    const std::u16string alphabet = u"09.- x";
    const std::u16string longRuns[] = {u"999999999",  u"2147483647",  u"2147483648",
                                       u"4294967297", u"-2147483649", u"0000000000065"};
    std::vector<std::u16string> texts{u""};
    for (std::size_t length = 1, from = 0; length <= 6; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const char16_t c : alphabet) texts.push_back(texts[i] + c);
        }
        from = to;
    }
    for (const std::u16string& run : longRuns) {
        for (const std::u16string& text :
             {run + u".1.2.3", u"1.2." + run + u".3", u"1.2.3." + run, u"1." + run + u"..3"}) {
            texts.push_back(text);
        }
    }
    for (const std::u16string& text : texts) {
        std::uint64_t expected = kUntouched;
        const bool parses = ReferenceVersion(text, expected);
        std::uint64_t version = kUntouched;
        ASSERT_EQ(ParsePackageVersion(text.c_str(), version), parses)
            << ::testing::PrintToString(text);
        ASSERT_EQ(version, parses ? expected : kUntouched) << ::testing::PrintToString(text);
    }
}

struct SplitCase {
    const char* why;
    std::u16string text;
    std::vector<std::int32_t> parts;
};

// The reference itself follows the rules.
TEST(ReferenceSplit, SplitsOnlyWhereTheRulesSay) {
    const SplitCase cases[] = {
        {"empty text", u"", {}},
        {"no separator", u"42", {42}},
        {"leading separator stops the split", u".1.2", {0}},
        {"separator right behind one starts the piece", u"1..2", {1, 0}},
        {"trailing separator gives an empty last piece", u"7.", {7, 0}},
        {"only a separator", u".", {0}},
        {"two separators", u"..", {0}},
        {"three pieces", u"3.-4.5", {3, -4, 5}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ReferenceSplit(c.text, u'.'), c.parts);
    }
}

struct ConversionCase {
    std::u16string text;
    std::int32_t value;
};

// The reference's conversion, and the parser's on a piece, behave as the runtime's conversion.
TEST(VersionPieceConversion, BehavesAsTheRuntimesConversion) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const ConversionCase cases[] = {
        {u"", 0},
        {u"0", 0},
        {u"123", 123},
        {u"007", 7},
        {u"+15", 15},
        {u"-15", -15},
        {u" \t\n\v\f\r8", 8},
        {u"12ab3", 12},
        {u"x1", 0},
        {u"--1", 0},
        {u"+-1", 0},
        {u"- 1", 0},
        {u"2147483647", kMax},
        {u"2147483648", kMax},
        {u"-2147483648", kMin},
        {u"-2147483649", kMin},
        {u"123456789012345678901234567890", kMax},
        {u"-123456789012345678901234567890", kMin},
        // Only ASCII white space and ASCII digits count, whatever the host's locale says.
        {u"\u00A05", 0},
        {u"\u30005", 0},
        {u"\u0661", 0},
        {u"\uFF15", 0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(ReferenceToInteger(c.text), c.value);
        if (c.text.empty()) continue;  // the empty piece: in the version cases above
        std::uint64_t version = kUntouched;
        ASSERT_TRUE(ParsePackageVersion((u"0." + c.text + u".0.0").c_str(), version));
        EXPECT_EQ(version, Version(0, static_cast<std::uint16_t>(c.value & 0xFFFF), 0, 0));
    }
}

// The number alone cannot show a failure, since 0 is the valid number of x86; the parsed flag is
// needed beside it.
struct ArchitectureCase {
    std::u16string text;
    bool parsed;
    std::uint32_t number;  // when parsed
};

TEST(ParseProcessorArchitecture, AcceptsTheFiveNamesExactly) {
    const ArchitectureCase cases[] = {
        {u"neutral", true, 11}, {u"x86", true, 0},     {u"x64", true, 9},   {u"arm", true, 5},
        {u"arm64", true, 12},   {u"X86", false, 0},    {u"ARM", false, 0},  {u"Neutral", false, 0},
        {u"amd64", false, 0},   {u"x86a64", false, 0}, {u"x64 ", false, 0}, {u" x64", false, 0},
        {u"arm6", false, 0},    {u"arm644", false, 0}, {u"", false, 0},
    };
    for (const ArchitectureCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::uint32_t number = kUntouchedArchitecture;
        EXPECT_EQ(ParseProcessorArchitecture(c.text.c_str(), number), c.parsed);
        EXPECT_EQ(number, c.parsed ? c.number : kUntouchedArchitecture);
    }
}

}  // namespace
}  // namespace kelvo::identity

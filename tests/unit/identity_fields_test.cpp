// The version and architecture texts of the name-composing functions, parsed as the platform's
// C runtime would parse them, on every host alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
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

// Each part goes through a saturating 32-bit conversion and then keeps its low 16 bits. So 70000
// becomes 70000 - 65536 = 4464, while 99999999999 first saturates at 0x7FFFFFFF and leaves 65535.
// The smallest value, 0x80000000, leaves 0.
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
        EXPECT_EQ(ParsePackageVersion(c.text, version), c.parsed);
        EXPECT_EQ(version, c.parsed ? c.version : kUntouched);
        // The same text is passed again as a pointer to its terminated form, which must give the
        // same answer and the same output.
        std::uint64_t fromTerminated = kUntouched;  // the form callers pass
        EXPECT_EQ(ParsePackageVersion(c.text.c_str(), fromTerminated), c.parsed);
        EXPECT_EQ(fromTerminated, c.parsed ? c.version : kUntouched);
    }
}

// What ParsePackageVersion must give, from the splitting and conversion rules themselves.
bool ReferenceVersion(const std::u16string& text, std::uint64_t& version) {
    std::vector<std::int32_t> parts;
    SplitToIntegers(text, u'.', parts);
    if (parts.size() != 4) return false;
    version = 0;
    // Each part enters at the low end and pushes the earlier ones up, so the first ends on top.
    // The mask is needed for negative parts: -1 must become 65535, and unmasked its sign bits
    // would overwrite the parts already packed.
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
    // The range from from to to holds the texts of the previous length, and each is extended by
    // every letter of the alphabet. The first pass turns the empty text into 6, the next turns
    // those into 36, and after length 6 there are 55987 texts in all.
    for (std::size_t length = 1, from = 0; length <= 6; ++length) {
        // Fixed before the inner loop appends, because a limit read from the growing list would
        // never be reached.
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const char16_t c : alphabet) texts.push_back(texts[i] + c);
        }
        from = to;
    }
    for (const std::u16string& run : longRuns) {
        // The run stands in the first, third and last place. In the fourth form it is followed by
        // a doubled point, which leaves the three parts 1, the run and '.3', so that text must be
        // refused.
        for (const std::u16string& text :
             {run + u".1.2.3", u"1.2." + run + u".3", u"1.2.3." + run, u"1." + run + u"..3"}) {
            texts.push_back(text);
        }
    }
    for (const std::u16string& text : texts) {
        std::uint64_t expected = kUntouched;
        const bool parses = ReferenceVersion(text, expected);
        std::uint64_t version = kUntouched;
        // An assertion stops at the first disagreement, where an expectation could report tens of
        // thousands of texts.
        ASSERT_EQ(ParsePackageVersion(text, version), parses) << ::testing::PrintToString(text);
        ASSERT_EQ(version, parses ? expected : kUntouched) << ::testing::PrintToString(text);
        std::uint64_t fromTerminated = kUntouched;
        ASSERT_EQ(ParsePackageVersion(text.c_str(), fromTerminated), parses)
            << ::testing::PrintToString(text);
        ASSERT_EQ(fromTerminated, parses ? expected : kUntouched) << ::testing::PrintToString(text);
    }
}

struct SplitCase {
    const char* why;
    std::u16string text;
    std::vector<std::int32_t> parts;
};

// A separator at the very start leaves the whole text as one piece. Further on, a separator right
// behind another becomes the first character of the next piece, which then runs to the following
// separator. So '1..2' splits into '1' and '.2', and the second converts to 0 because it does not
// start with a digit.
TEST(SplitToIntegers, SplitsOnlyWhereTheRulesSay) {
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
        std::vector<std::int32_t> parts;
        // The result is true even for the empty text, which adds no piece, so the number of parts
        // has to be read from the list.
        EXPECT_TRUE(SplitToIntegers(c.text, u'.', parts));
        EXPECT_EQ(parts, c.parts);
    }
}

// The 9 must survive in front: the split does not clear the list. Whoever counts the parts, as
// ReferenceVersion does, has to start with an empty one.
TEST(SplitToIntegers, AppendsToTheList) {
    std::vector<std::int32_t> parts{9};
    SplitToIntegers(u"1.2", u'.', parts);
    EXPECT_EQ(parts, (std::vector<std::int32_t>{9, 1, 2}));
}

struct ConversionCase {
    std::u16string text;
    std::int32_t value;
};

// White space is skipped first, then at most one sign is taken, and digits are read up to the
// first other character. '12ab3' therefore gives 12, and '- 1' gives 0 because a space follows the
// sign. Values beyond the 32-bit range stop at its ends, so 2147483648 gives 2147483647.
TEST(ToInteger, BehavesAsTheRuntimesConversion) {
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
        EXPECT_EQ(ToInteger(c.text), c.value);
    }
}

// The number alone cannot show a failure, since 0 is the valid number of x86; the parsed flag is
// needed beside it.
struct ArchitectureCase {
    std::u16string text;
    bool parsed;
    std::uint32_t number;  // when parsed
};

// The numbers are the Windows processor architecture constants. The refused texts differ from a
// valid name by case, a space, a missing or an extra character. The last one is built with an
// explicit length of 4 so that its NUL stays part of the text and counts as an extra character.
TEST(ParseProcessorArchitecture, AcceptsTheFiveNamesExactly) {
    const ArchitectureCase cases[] = {
        {u"neutral", true, 11}, {u"x86", true, 0},
        {u"x64", true, 9},      {u"arm", true, 5},
        {u"arm64", true, 12},   {u"X86", false, 0},
        {u"ARM", false, 0},     {u"Neutral", false, 0},
        {u"amd64", false, 0},   {u"x86a64", false, 0},
        {u"x64 ", false, 0},    {u" x64", false, 0},
        {u"arm6", false, 0},    {u"arm644", false, 0},
        {u"", false, 0},        {std::u16string(u"x64\0", 4), false, 0},
    };
    for (const ArchitectureCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::uint32_t number = kUntouchedArchitecture;
        EXPECT_EQ(ParseProcessorArchitecture(c.text, number), c.parsed);
        EXPECT_EQ(number, c.parsed ? c.number : kUntouchedArchitecture);
        // The form callers pass ends at its first NUL, so it only holds texts without one.
        if (c.text.find(u'\0') != std::u16string::npos) continue;
        std::uint32_t fromTerminated = kUntouchedArchitecture;
        EXPECT_EQ(ParseProcessorArchitecture(c.text.c_str(), fromTerminated), c.parsed);
        EXPECT_EQ(fromTerminated, c.parsed ? c.number : kUntouchedArchitecture);
    }
}

}  // namespace
}  // namespace kelvo::identity

// kelvoGetPackageFullName and kelvoGetPackageFamilyName as an installer calls them: names
// composed by the platform, the length protocol, and what is refused before the platform sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo.h"
#include "standin/control.h"
#include "standin/src/identity/name_routines.h"
#include "support/platform_test.h"
#include "support/wine.h"

namespace {

namespace routine_log = standin::identity::name_routine_log;
using kelvo::testing::PlatformTest;

// The publisher id at the end of a package name is derived from this whole text, so changing a
// space or a comma here would invalidate the expected names below.
constexpr char16_t kMicrosoftCorporation[] =
    u"CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
constexpr char16_t kMicrosoftWindows[] =
    u"CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
// Holds letters outside ASCII, to show that the publisher reaches the platform intact. The escapes
// keep the text independent of the encoding the compiler assumes for the source.
constexpr char16_t kBakery[] = u"CN=J\u00FCrgen M\u00FCller, O=B\u00E4ckerei Z\u00FCrich, C=CH";
constexpr char16_t kCalculator[] = u"Microsoft.WindowsCalculator";
constexpr char16_t kCalculatorFullName[] =
    u"Microsoft.WindowsCalculator_10.2103.8.0_x64__8wekyb3d8bbwe";
// Occurs in none of the expected names, so a position that still holds it was not written.
constexpr char16_t kFill = u'#';
// Larger than every name composed here: the longest expected one has 83 characters, 84 with its
// NUL.
constexpr std::uint32_t kBufferSize = 200;

// The size the length protocol counts: the name and its NUL.
std::uint32_t SizeOf(std::u16string_view name) {
    // For the calculator's family name, 41 characters, this gives 42; for its full name, 58
    // characters, it gives 59.
    return static_cast<std::uint32_t>(name.size() + 1);
}

// Keeps one prefilled buffer and its length for both entry points. The helpers always pass this
// pair, so a test can look at buffer_ and length_ after any call; tests that need another buffer
// or a null length call the library directly.
class PackageNames : public PlatformTest {
protected:
    std::u16string buffer_ = std::u16string(kBufferSize, kFill);
    // Both input and output: it tells the library the room in buffer_, and a too-small answer
    // replaces it with the size needed.
    std::uint32_t length_ = kBufferSize;

    kelvoResult FullName(const kelvoChar* name, const kelvoChar* version,
                         const kelvoChar* architecture, const kelvoChar* publisher,
                         const kelvoChar* resourceId) {
        return kelvoGetPackageFullName(name, version, architecture, publisher, resourceId,
                                       buffer_.data(), &length_);
    }
    kelvoResult FamilyName(const kelvoChar* name, const kelvoChar* architecture,
                           const kelvoChar* publisher, const kelvoChar* resourceId) {
        return kelvoGetPackageFamilyName(name, architecture, publisher, resourceId, buffer_.data(),
                                         &length_);
    }
    // Reads up to the first NUL, so the tail of a longer name from an earlier call is ignored. If
    // the library wrote no NUL, the string's own terminator still ends the read.
    std::u16string Written() const { return std::u16string(buffer_.c_str()); }
    // Compares all 200 positions, so a stray write behind a NUL is noticed too.
    bool BufferUntouched() const { return buffer_ == std::u16string(kBufferSize, kFill); }
};

TEST_F(PackageNames, ComposesTheNamesWindowsPrints) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    // Expected texts are spelled out in full rather than computed, so the test does not repeat the
    // composition it checks. The first two rows differ only in a null against an empty resource
    // id; both leave the field empty, which gives the double underscore in the full name.
    // "neutral" and "~" are ordinary resource ids and are printed as given.
    const struct {
        const kelvoChar* name;
        const kelvoChar* version;
        const kelvoChar* architecture;
        const kelvoChar* publisher;
        const kelvoChar* resourceId;
        std::u16string fullName;
        std::u16string familyName;
    } cases[] = {
        {kCalculator, u"10.2103.8.0", u"x64", kMicrosoftCorporation, nullptr, kCalculatorFullName,
         u"Microsoft.WindowsCalculator_8wekyb3d8bbwe"},
        {kCalculator, u"10.2103.8.0", u"x64", kMicrosoftCorporation, u"", kCalculatorFullName,
         u"Microsoft.WindowsCalculator_8wekyb3d8bbwe"},
        {u"Microsoft.Windows.ShellExperienceHost", u"10.0.19041.1023", u"neutral",
         kMicrosoftWindows, u"neutral",
         u"Microsoft.Windows.ShellExperienceHost_10.0.19041.1023_neutral_neutral_cw5n1h2txyewy",
         u"Microsoft.Windows.ShellExperienceHost_cw5n1h2txyewy"},
        {u"Baeckerei.Kasse", u"2.1.0.17", u"arm64", kBakery, u"de-CH",
         u"Baeckerei.Kasse_2.1.0.17_arm64_de-CH_j90cdhp8cvp0e", u"Baeckerei.Kasse_j90cdhp8cvp0e"},
        {u"Contoso.Tool", u"1.0.0.0", u"x86", u"CN=Dave", u"~",
         u"Contoso.Tool_1.0.0.0_x86_~_tbz3402trp7yy", u"Contoso.Tool_tbz3402trp7yy"},
        {u"Contoso.Arm", u"0.0.0.1", u"arm", u"CN=Dave", nullptr,
         u"Contoso.Arm_0.0.0.1_arm__tbz3402trp7yy", u"Contoso.Arm_tbz3402trp7yy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fullName));
        // Starts each row with the full room, whatever an earlier row left in the length.
        length_ = kBufferSize;
        // Asserted rather than expected, because after a failure the buffer would still hold the
        // previous name and the comparison below would mislead.
        ASSERT_EQ(FullName(c.name, c.version, c.architecture, c.publisher, c.resourceId),
                  KELVO_SUCCESS);
        EXPECT_EQ(Written(), c.fullName);
        // Reuses length_ without a reset, which works because a successful call leaves the
        // caller's length at 200. The family name overwrites the longer full name, and Written()
        // stops at the new NUL.
        ASSERT_EQ(FamilyName(c.name, c.architecture, c.publisher, c.resourceId), KELVO_SUCCESS);
        EXPECT_EQ(Written(), c.familyName);
    }
}

TEST_F(PackageNames, FullAndFamilyNameAgreeOnThePublisherId) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    // No publisher id is written down for this publisher. The test checks that the two functions
    // agree with each other, not that they give a known value.
    constexpr char16_t kPublisher[] = u"CN=Contoso Software (\u00C9tude), O=Contoso, C=FR";
    ASSERT_EQ(FullName(u"Contoso.Editor", u"3.1.4.1", u"x64", kPublisher, u"fr-fr"), KELVO_SUCCESS);
    // Copied before the next call, which writes into the same buffer.
    const std::u16string fullName = Written();
    ASSERT_EQ(FamilyName(u"Contoso.Editor", u"x64", kPublisher, u"fr-fr"), KELVO_SUCCESS);
    const std::u16string familyName = Written();

    // 15 characters of "Contoso.Editor_" plus a 13-character id make 28. This must hold before the
    // substr below: for a name shorter than 13 the subtraction would wrap around and substr would
    // throw.
    ASSERT_EQ(familyName.size(), std::u16string(u"Contoso.Editor_").size() + 13);
    const std::u16string publisherId = familyName.substr(familyName.size() - 13);
    // The full name is rebuilt around the id taken from the family name, so version, architecture
    // and resource id are checked in their places as well.
    EXPECT_EQ(fullName, u"Contoso.Editor_3.1.4.1_x64_fr-fr_" + publisherId);
}

TEST_F(PackageNames, FollowTheLengthProtocol) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    using Compose = kelvoResult (*)(kelvoChar*, std::uint32_t*);
    // The same steps run for both functions. The lambdas capture nothing and so convert to the
    // plain function pointer, leaving the buffer and its length as the two things that vary.
    const struct {
        const char* function;
        Compose compose;
        std::u16string name;
    } functions[] = {
        {"full name",
         [](kelvoChar* buffer, std::uint32_t* length) {
             return kelvoGetPackageFullName(kCalculator, u"10.2103.8.0", u"x64",
                                            kMicrosoftCorporation, nullptr, buffer, length);
         },
         kCalculatorFullName},
        {"family name",
         [](kelvoChar* buffer, std::uint32_t* length) {
             return kelvoGetPackageFamilyName(kCalculator, u"x64", kMicrosoftCorporation, nullptr,
                                              buffer, length);
         },
         u"Microsoft.WindowsCalculator_8wekyb3d8bbwe"},
    };
    for (const auto& f : functions) {
        SCOPED_TRACE(f.function);
        // 59 for the full name and 42 for the family name.
        const std::uint32_t size = SizeOf(f.name);

        std::uint32_t length = 0;
        EXPECT_EQ(f.compose(nullptr, &length), KELVO_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, size) << "a null buffer with length 0 learns the size";

        // Four places more than the name needs, so a write past the stated length lands in memory
        // the test owns and can inspect.
        std::u16string buffer(size + 4, kFill);
        // One short, for example 58 for a name that needs 59: there is room for the characters but
        // not for the NUL.
        length = size - 1;
        EXPECT_EQ(f.compose(buffer.data(), &length), KELVO_BUFFER_TOO_SMALL);
        EXPECT_EQ(length, size);
        // A call that reports too little room must not leave part of a name behind.
        EXPECT_EQ(buffer, std::u16string(size + 4, kFill));

        // The exact size is enough; no spare position is asked for.
        length = size;
        EXPECT_EQ(f.compose(buffer.data(), &length), KELVO_SUCCESS);
        EXPECT_EQ(length, size);
        // Checks the name, its NUL and the four positions behind it in one comparison. For the
        // full name that is 58 + 1 + 4 = 63 characters.
        EXPECT_EQ(buffer, f.name + u'\0' + std::u16string(4, kFill));

        // The platform stores the size used; the caller's length keeps its own value.
        std::u16string large(300, kFill);
        // More room than needed, where the size used (59 or 42) and the caller's value differ, so
        // a library that passed the platform's size on would be noticed.
        length = 300;
        EXPECT_EQ(f.compose(large.data(), &length), KELVO_SUCCESS);
        EXPECT_EQ(length, 300u);
        EXPECT_EQ(std::u16string(large.c_str()), f.name);
    }
}

TEST_F(PackageNames, ParseTheVersionAsTheRuntimeWould) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    // A part that does not fit in 16 bits is not refused. 65536 keeps its low 16 bits, 0; 70000
    // becomes 70000 - 65536 = 4464; -1 becomes 65535. 99999999999 is too large for 32 bits and is
    // clamped first, so it prints 65535 and not 59391, its own low 16 bits.
    const struct {
        const kelvoChar* version;
        std::u16string printed;
    } cases[] = {
        {u"1.2.3.", u"1.2.3.0"},     // the empty last part is 0
        {u"1..2.3.4", u"1.0.3.4"},   // ".2" is one part, 0
        {u" 1.2.3.4x", u"1.2.3.4"},  // leading space and trailing letters ignored
        {u"65536.70000.-1.0", u"0.4464.65535.0"},
        {u"99999999999.0.0.0", u"65535.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.printed));
        length_ = kBufferSize;
        ASSERT_EQ(FullName(u"Contoso.App", c.version, u"neutral", u"CN=Dave", nullptr),
                  KELVO_SUCCESS);
        // The printed version sits between fixed parts, so a row can differ from its expectation
        // in the version alone.
        EXPECT_EQ(Written(), u"Contoso.App_" + c.printed + u"_neutral__tbz3402trp7yy");
    }
}

TEST_F(PackageNames, RefusedVersionOrArchitectureNeverReachesThePlatform) {
    // The version rows fail on the number of parts, which must be four: "1.2.3.4." has a fifth,
    // empty one, and ".1.2.3" has three, because the leading dot belongs to the first part. The
    // architecture rows fail because the text must match exactly: capitals, a trailing space and
    // other spellings such as "amd64" are refused.
    const struct {
        const kelvoChar* version;
        const kelvoChar* architecture;
    } fullNameCases[] = {
        {u"1.2.3", u"x64"},    {u"1.2.3.4.5", u"x64"}, {u"", u"x64"},
        {u".1.2.3", u"x64"},   {u"1.2.3.4.", u"x64"},  {u"1.2.3.4", u"X64"},
        {u"1.2.3.4", u"ARM"},  {u"1.2.3.4", u"amd64"}, {u"1.2.3.4", u"x86a64"},
        {u"1.2.3.4", u"x64 "}, {u"1.2.3.4", u""},
    };
    for (const auto& c : fullNameCases) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(c.version) + u" / " + c.architecture));
        // A text that is present but unusable gives the general failure; a null one is an invalid
        // argument, as the next test shows.
        EXPECT_EQ(FullName(u"Contoso.App", c.version, c.architecture, u"CN=Dave", nullptr),
                  KELVO_FAILURE);
        // Length and buffer are not reset between rows: a refused call leaves both alone, so the
        // first one that does not is caught here.
        EXPECT_EQ(length_, kBufferSize);
        EXPECT_TRUE(BufferUntouched());
    }
    for (const kelvoChar* architecture : {u"X86", u"Arm64", u"amd64", u"", u" neutral"}) {
        SCOPED_TRACE(::testing::PrintToString(std::u16string(architecture)));
        EXPECT_EQ(FamilyName(u"Contoso.App", architecture, u"CN=Dave", nullptr), KELVO_FAILURE);
        EXPECT_EQ(length_, kBufferSize);
        EXPECT_TRUE(BufferUntouched());
    }
    // Looked at after both loops, so one check covers all the refused calls. As the platform is
    // not reached, the test needs no skip under Wine.
    EXPECT_TRUE(standin::control::CallsOf(routine_log::kFullNameOperation).empty());
    EXPECT_TRUE(standin::control::CallsOf(routine_log::kFamilyNameOperation).empty());
}

TEST_F(PackageNames, NullVersionOrArchitectureIsAnInvalidArgument) {
    // Version and architecture are read by the library itself, so a null is refused here, unlike a
    // null name or publisher, which goes on to the platform.
    EXPECT_EQ(FullName(u"Contoso.App", nullptr, u"x64", u"CN=Dave", nullptr),
              KELVO_INVALID_ARGUMENT);
    EXPECT_EQ(FullName(u"Contoso.App", u"1.0.0.0", nullptr, u"CN=Dave", nullptr),
              KELVO_INVALID_ARGUMENT);
    // Checked before the version is parsed.
    EXPECT_EQ(FullName(u"Contoso.App", u"1.0", nullptr, u"CN=Dave", nullptr),
              KELVO_INVALID_ARGUMENT);
    EXPECT_EQ(FamilyName(u"Contoso.App", nullptr, u"CN=Dave", nullptr), KELVO_INVALID_ARGUMENT);
    EXPECT_EQ(length_, kBufferSize);
    EXPECT_TRUE(BufferUntouched());
    // No call of any kind is logged, which is stricter than asking about the two name routines.
    EXPECT_TRUE(standin::control::Calls().empty());
}

TEST_F(PackageNames, NullLengthIsAnInvalidArgument) {
    // The buffer is valid, so a library that checked the length only when there was no buffer
    // would fail here.
    EXPECT_EQ(kelvoGetPackageFullName(kCalculator, u"1.0.0.0", u"x64", kMicrosoftCorporation,
                                      nullptr, buffer_.data(), nullptr),
              KELVO_INVALID_ARGUMENT);
    EXPECT_EQ(kelvoGetPackageFamilyName(kCalculator, u"x64", kMicrosoftCorporation, nullptr,
                                        buffer_.data(), nullptr),
              KELVO_INVALID_ARGUMENT);
    EXPECT_TRUE(BufferUntouched());
    EXPECT_TRUE(standin::control::Calls().empty());
}

TEST_F(PackageNames, FieldThePlatformRefusesIsAFailure) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    // Version and architecture stay valid so that every row gets past the library's own parsing.
    // Null name and null publisher belong here: they are handed on, and the answer is the general
    // failure, not an invalid argument.
    const struct {
        const char* why;
        const kelvoChar* name;
        const kelvoChar* publisher;
        const kelvoChar* resourceId;
    } cases[] = {
        {"null name", nullptr, u"CN=Dave", nullptr},
        {"short name", u"ab", u"CN=Dave", nullptr},
        {"device name", u"aux", u"CN=Dave", nullptr},
        {"name with an underscore", u"Contoso_App", u"CN=Dave", nullptr},
        {"null publisher", u"Contoso.App", nullptr, nullptr},
        {"empty publisher", u"Contoso.App", u"", nullptr},
        {"resource id with an underscore", u"Contoso.App", u"CN=Dave", u"en_us"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FullName(c.name, u"1.0.0.0", u"x64", c.publisher, c.resourceId), KELVO_FAILURE);
        EXPECT_EQ(FamilyName(c.name, u"x64", c.publisher, c.resourceId), KELVO_FAILURE);
        // A refusal by the platform must not reach the caller's length either; otherwise it could
        // be taken for a required size.
        EXPECT_EQ(length_, kBufferSize);
    }
    // Refused by the platform, not before it.
    EXPECT_EQ(standin::control::CallsOf(routine_log::kFullNameOperation).size(), std::size(cases));
    EXPECT_EQ(standin::control::CallsOf(routine_log::kFamilyNameOperation).size(),
              std::size(cases));
}

TEST_F(PackageNames, HandsThePlatformTheRecordAsThePlatformDefinesIt) {
    KELVO_SKIP_UNDER_WINE("Wine 8's kernel32 has neither PackageFullNameFromId nor PackageFamilyNameFromId");
    // Length 0 with a null buffer is the size query. Its result is not looked at, since the test
    // is about the arguments the platform receives.
    std::uint32_t length = 0;
    kelvoGetPackageFullName(kCalculator, u"10.2103.8.0", u"arm64", kMicrosoftCorporation, u"en-us",
                            nullptr, &length);
    kelvoGetPackageFamilyName(kCalculator, u"neutral", kMicrosoftCorporation, u"en-us",
                              buffer_.data(), &length_);

    const auto full = standin::control::CallsOf(routine_log::kFullNameOperation);
    // Must hold before the indexing below, as must the argument count.
    ASSERT_EQ(full.size(), 1u);
    ASSERT_EQ(full[0].arguments.size(), routine_log::kArgumentCount);
    EXPECT_EQ(full[0].arguments[routine_log::kName], "Microsoft.WindowsCalculator");
    EXPECT_EQ(full[0].arguments[routine_log::kVersion], "10.2103.8.0");
    // The library turns the architecture text into the platform's number: "arm64" is 12, and
    // "neutral" is 11 further down.
    EXPECT_EQ(full[0].arguments[routine_log::kArchitecture], "12");
    EXPECT_EQ(full[0].arguments[routine_log::kResourceId], "en-us");
    // The id field is left null and the publisher text is what the platform gets, so working out
    // the id is the platform's job.
    EXPECT_EQ(full[0].arguments[routine_log::kPublisherId], routine_log::kNullArgument);
    // The caller's length as it was on entry, although the call stores the needed size in it
    // afterwards.
    EXPECT_EQ(full[0].arguments[routine_log::kLength], "0");
    EXPECT_EQ(full[0].arguments[routine_log::kBuffer], routine_log::kNullArgument);

    // The family name's record has version 0 and still carries the parsed architecture.
    const auto family = standin::control::CallsOf(routine_log::kFamilyNameOperation);
    ASSERT_EQ(family.size(), 1u);
    ASSERT_EQ(family[0].arguments.size(), routine_log::kArgumentCount);
    EXPECT_EQ(family[0].arguments[routine_log::kVersion], "0.0.0.0");
    EXPECT_EQ(family[0].arguments[routine_log::kArchitecture], "11");
    EXPECT_EQ(family[0].arguments[routine_log::kLength], std::to_string(kBufferSize));
    // The log notes that a buffer was given, not its address, which would change from run to run.
    EXPECT_EQ(family[0].arguments[routine_log::kBuffer], routine_log::kSomeBuffer);
}

TEST_F(PackageNames, OtherPlatformAnswersAreFailures) {
    // ERROR_NOT_FOUND from the platform: neither written nor passed on.
    standin::control::FailCall(routine_log::kFullNameOperation, 1, HRESULT_FROM_WIN32(1168), u"");
    // Both routines are set to fail before either is called, so each function meets the same error
    // once.
    standin::control::FailCall(routine_log::kFamilyNameOperation, 1, HRESULT_FROM_WIN32(1168), u"");
    // Of the platform's errors, the one with a result of its own in these tests is the too-small
    // buffer. This one becomes the general failure.
    EXPECT_EQ(FullName(kCalculator, u"10.2103.8.0", u"x64", kMicrosoftCorporation, nullptr),
              KELVO_FAILURE);
    EXPECT_EQ(FamilyName(kCalculator, u"x64", kMicrosoftCorporation, nullptr), KELVO_FAILURE);
    EXPECT_EQ(length_, kBufferSize);
    EXPECT_TRUE(BufferUntouched());
}

TEST_F(PackageNames, MissingKernel32RoutineIsAFailure) {
    KELVO_SKIP_UNDER_WINE("withdraws a kernel32 routine, which the stand-in cannot do to the host");
    // The routines are withdrawn one at a time, which shows that each function depends on its own
    // routine and not on the other's.
    standin::control::WithdrawRoutine(routine_log::kFullNameOperation);
    EXPECT_EQ(FullName(kCalculator, u"10.2103.8.0", u"x64", kMicrosoftCorporation, nullptr),
              KELVO_FAILURE);
    // Must be checked before the family name call below, which succeeds and fills the same buffer.
    EXPECT_EQ(length_, kBufferSize);
    EXPECT_TRUE(BufferUntouched());
    // The other routine is still there.
    EXPECT_EQ(FamilyName(kCalculator, u"x64", kMicrosoftCorporation, nullptr), KELVO_SUCCESS);

    // The same call has just succeeded, so its failure now also shows that an earlier success does
    // not hide a missing routine.
    standin::control::WithdrawRoutine(routine_log::kFamilyNameOperation);
    EXPECT_EQ(FamilyName(kCalculator, u"x64", kMicrosoftCorporation, nullptr), KELVO_FAILURE);
}

}  // namespace

// The stand-in's kernel32 name routines at their binary interface: the record, the length
// protocol, the Win32 answers and the call log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/name_routines.h"
#include "standin/control.h"

namespace {

namespace routine_log = standin::identity::name_routine_log;

constexpr char16_t kCalculatorFullName[] =
    u"Microsoft.WindowsCalculator_10.2103.8.0_x64__8wekyb3d8bbwe";
constexpr char16_t kCalculatorFamilyName[] = u"Microsoft.WindowsCalculator_8wekyb3d8bbwe";
// The routines count the terminating NUL in their lengths, hence the added one: 59 units for the
// full name and 42 for the family name.
constexpr UINT32 kFullNameSize = std::char_traits<char16_t>::length(kCalculatorFullName) + 1;
constexpr UINT32 kFamilyNameSize = std::char_traits<char16_t>::length(kCalculatorFamilyName) + 1;
constexpr LONG kSuccess = 0;
constexpr LONG kInvalidParameter = 87;
constexpr LONG kInsufficientBuffer = 122;
// Occurs in none of the expected names, so a unit that a routine wrote to can be told from an
// untouched one.
constexpr char16_t kFill = u'#';

using Routine = LONG (*)(const PACKAGE_ID*, UINT32*, PWSTR);

class NameRoutines : public ::testing::Test {
protected:
    void SetUp() override { standin::control::Reset(); }
    void TearDown() override { standin::control::Reset(); }

    // The text fields point into the fixture, as a caller's record points at its own texts.
    PACKAGE_ID Calculator() {
        // Zeroing the record matters: reserved must be 0, and the null resource id and publisher
        // id count as not given.
        PACKAGE_ID id{};
        id.processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
        // Parts lists the lowest field first, and designated initializers must follow that order.
        // Read from the major number down, this is 10.2103.8.0.
        id.version.Parts = {.Revision = 0, .Build = 8, .Minor = 2103, .Major = 10};
        // The record only borrows these texts, so name_ and publisher_ must not be changed or
        // destroyed while a record is in use.
        id.name = name_.data();
        id.publisher = publisher_.data();
        return id;
    }

    std::u16string name_ = u"Microsoft.WindowsCalculator";
    std::u16string publisher_ =
        u"CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US";
};

struct RoutineCase {
    const char* operation;
    Routine routine;
    std::u16string name;
    UINT32 size;
};

// The two routines share one signature and one protocol, so the tests loop over this table and
// differ only in the expected name and its size.
const RoutineCase kRoutines[] = {
    {routine_log::kFullNameOperation, PackageFullNameFromId, kCalculatorFullName, kFullNameSize},
    {routine_log::kFamilyNameOperation, PackageFamilyNameFromId, kCalculatorFamilyName,
     kFamilyNameSize},
};

TEST_F(NameRoutines, FollowTheLengthProtocol) {
    for (const RoutineCase& r : kRoutines) {
        SCOPED_TRACE(r.operation);
        const PACKAGE_ID id = Calculator();

        // A null buffer with length 0 asks for the size, which counts the NUL.
        UINT32 length = 0;
        EXPECT_EQ(r.routine(&id, &length, nullptr), kInsufficientBuffer);
        EXPECT_EQ(length, r.size);

        // One unit short: the size again, and nothing written.
        std::u16string buffer(r.size + 8, kFill);
        length = r.size - 1;
        EXPECT_EQ(r.routine(&id, &length, buffer.data()), kInsufficientBuffer);
        EXPECT_EQ(length, r.size);
        EXPECT_EQ(buffer, std::u16string(r.size + 8, kFill));

        // Exactly large enough: the name, its NUL, and nothing beyond.
        length = r.size;
        EXPECT_EQ(r.routine(&id, &length, buffer.data()), kSuccess);
        EXPECT_EQ(length, r.size);
        // Compares the whole buffer, embedded NUL included. Appending the NUL as a character keeps
        // it in the expected text, where a literal would end at it.
        EXPECT_EQ(buffer, r.name + u'\0' + std::u16string(8, kFill));

        // Larger: the length becomes the size used.
        length = 500;
        std::u16string large(500, kFill);
        EXPECT_EQ(r.routine(&id, &length, large.data()), kSuccess);
        EXPECT_EQ(length, r.size);
        // Going through c_str() cuts the text at the first NUL, so the fill behind it does not
        // take part in the comparison.
        EXPECT_EQ(std::u16string(large.c_str()), r.name);
    }
}

TEST_F(NameRoutines, RefuseWhatThePlatformRefuses) {
    for (const RoutineCase& r : kRoutines) {
        SCOPED_TRACE(r.operation);
        std::u16string buffer(200, kFill);
        const PACKAGE_ID valid = Calculator();

        // Room enough for either name, so a refusal cannot be mistaken for a buffer that is too
        // small.
        UINT32 length = 200;
        EXPECT_EQ(r.routine(nullptr, &length, buffer.data()), kInvalidParameter);
        EXPECT_EQ(r.routine(&valid, nullptr, buffer.data()), kInvalidParameter);
        length = 5;
        EXPECT_EQ(r.routine(&valid, &length, nullptr), kInvalidParameter)
            << "a null buffer with a non-zero length";
        // A refused call leaves the length alone. Only a success or a buffer that is too small
        // writes the needed size to it.
        EXPECT_EQ(length, 5u);

        // The record's text fields are pointers to writable characters, so the bad values are kept
        // in strings that outlive the table below.
        std::u16string badName = u"con";
        std::u16string badResourceId = u"en_us";
        std::u16string badPublisherId = u"8WEKYB3D8BBWE";
        std::u16string emptyPublisher;
        // Each entry is a copy of the valid record with one field spoiled, so the refusal can be
        // put down to that field.
        const struct {
            const char* why;
            PACKAGE_ID id;
        } refused[] = {
            {"reserved not 0",
             [&] {
                 auto id = valid;
                 id.reserved = 1;
                 return id;
             }()},
            {"device name",
             [&] {
                 auto id = valid;
                 id.name = badName.data();
                 return id;
             }()},
            {"null name",
             [&] {
                 auto id = valid;
                 id.name = nullptr;
                 return id;
             }()},
            {"resource id",
             [&] {
                 auto id = valid;
                 id.resourceId = badResourceId.data();
                 return id;
             }()},
            {"null publisher",
             [&] {
                 auto id = valid;
                 id.publisher = nullptr;
                 return id;
             }()},
            {"empty publisher",
             [&] {
                 auto id = valid;
                 id.publisher = emptyPublisher.data();
                 return id;
             }()},
            {"publisher id",
             [&] {
                 auto id = valid;
                 id.publisherId = badPublisherId.data();
                 return id;
             }()},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.why);
            // Set again for each case, so that a length changed in one case cannot affect the
            // next.
            length = 200;
            EXPECT_EQ(r.routine(&c.id, &length, buffer.data()), kInvalidParameter);
            EXPECT_EQ(length, 200u);
            EXPECT_EQ(buffer, std::u16string(200, kFill));
        }
        // Even asking for the size is refused.
        length = 0;
        PACKAGE_ID noName = valid;
        noName.name = nullptr;
        // The record is checked before the size is worked out: the answer is invalid parameter,
        // not insufficient buffer, and the length stays 0.
        EXPECT_EQ(r.routine(&noName, &length, nullptr), kInvalidParameter);
        EXPECT_EQ(length, 0u);
    }
}

TEST_F(NameRoutines, OnlyTheFullNameLooksAtTheArchitecture) {
    PACKAGE_ID id = Calculator();
    id.processorArchitecture = 0xFFFF;
    std::u16string buffer(200, kFill);
    UINT32 length = 200;
    // The refusal leaves length at 200, so the next call can use it and the buffer again without a
    // reset.
    EXPECT_EQ(PackageFullNameFromId(&id, &length, buffer.data()), kInvalidParameter);
    EXPECT_EQ(PackageFamilyNameFromId(&id, &length, buffer.data()), kSuccess);
    EXPECT_EQ(std::u16string(buffer.c_str()), kCalculatorFamilyName);
}

TEST_F(NameRoutines, UseAGivenPublisherIdWithoutThePublisher) {
    std::u16string publisherId = u"0123456789abc";
    PACKAGE_ID id = Calculator();
    // A null publisher is refused when no publisher id is given. Here the id is given, so the
    // publisher is not needed.
    id.publisher = nullptr;
    id.publisherId = publisherId.data();
    std::u16string buffer(200, kFill);
    UINT32 length = 200;
    ASSERT_EQ(PackageFullNameFromId(&id, &length, buffer.data()), kSuccess);
    EXPECT_EQ(std::u16string(buffer.c_str()),
              u"Microsoft.WindowsCalculator_10.2103.8.0_x64__0123456789abc");
}

TEST_F(NameRoutines, AreRecordedInTheCallLog) {
    std::u16string resourceId = u"en-us";
    PACKAGE_ID id = Calculator();
    id.resourceId = resourceId.data();
    UINT32 length = 0;
    // This call only asks for the size and returns insufficient buffer, yet it must be logged like
    // a successful one.
    PackageFullNameFromId(&id, &length, nullptr);
    std::u16string buffer(100, kFill);
    length = 100;
    PackageFamilyNameFromId(&id, &length, buffer.data());

    const std::vector<standin::control::CallRecord> full =
        standin::control::CallsOf(routine_log::kFullNameOperation);
    ASSERT_EQ(full.size(), 1u);
    // The logged length is the one the caller passed in: "0", although the routine has since
    // stored the needed size there. The architecture appears as its number, 9 for x64, and the
    // publisher id that was not given as the null marker.
    EXPECT_EQ(
        full[0].arguments,
        (std::vector<std::string>{
            "Microsoft.WindowsCalculator", "10.2103.8.0", "9",
            "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US",
            "en-us", routine_log::kNullArgument, "0", routine_log::kNullArgument}));

    const std::vector<standin::control::CallRecord> family =
        standin::control::CallsOf(routine_log::kFamilyNameOperation);
    ASSERT_EQ(family.size(), 1u);
    // Fatal, because the checks below index into the arguments.
    ASSERT_EQ(family[0].arguments.size(), routine_log::kArgumentCount);
    EXPECT_EQ(family[0].arguments[routine_log::kLength], "100");
    // A buffer is logged as a fixed marker and not as its address, so that the log is the same
    // from run to run.
    EXPECT_EQ(family[0].arguments[routine_log::kBuffer], routine_log::kSomeBuffer);
}

TEST_F(NameRoutines, AnswerAPlannedFaultWithItsWin32Code) {
    constexpr DWORD kNotFound = 1168;
    // The fault is planned as an HRESULT for the first call of this operation. The routine answers
    // in Win32 codes, so 0x80070490 must come back as plain 1168.
    standin::control::FailCall(routine_log::kFullNameOperation, 1, HRESULT_FROM_WIN32(kNotFound),
                               u"");
    const PACKAGE_ID id = Calculator();
    std::u16string buffer(200, kFill);
    UINT32 length = 200;
    EXPECT_EQ(PackageFullNameFromId(&id, &length, buffer.data()), static_cast<LONG>(kNotFound));
    // A planned fault acts like a refusal: neither the length nor the buffer is touched, so the
    // call after it can reuse both.
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(buffer, std::u16string(200, kFill));
    // Only the planned call fails.
    EXPECT_EQ(PackageFullNameFromId(&id, &length, buffer.data()), kSuccess);
}

TEST_F(NameRoutines, AreWhatKernel32Offers) {
    const HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    // The names used in the call log are also the export names. Equal addresses prove that a
    // program looking the routines up at run time reaches the very functions tested above.
    EXPECT_EQ(reinterpret_cast<Routine>(GetProcAddress(kernel32, routine_log::kFullNameOperation)),
              &PackageFullNameFromId);
    EXPECT_EQ(
        reinterpret_cast<Routine>(GetProcAddress(kernel32, routine_log::kFamilyNameOperation)),
        &PackageFamilyNameFromId);
}

}  // namespace

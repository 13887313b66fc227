/*
 * Checks the error information a failing call leaves on its thread and the system's texts for
 * error codes. An originated error carries a code, the system text for that code and the caller's
 * own message, and reading it hands over an object that the test has to release. The information
 * belongs to the thread that originated it and is cleared by the first read, so a test originates
 * and reads in that order on one thread. The second group asks for system texts directly, through
 * FormatMessageW and SystemText.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include <platform_sdk.h>

#include "runtime/error_info.h"
#include "runtime/runtime.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

class RuntimeErrorInfo : public ::testing::Test {
protected:
    void SetUp() override { standin::runtime::Reset(); }
    void TearDown() override { standin::runtime::Reset(); }
};

// Shows a null BSTR as "<null>", so that a failed comparison tells a missing text from an empty
// one.
std::u16string TextOf(BSTR text) {
    return text == nullptr ? u"<null>" : std::u16string(text, SysStringLen(text));
}

TEST_F(RuntimeErrorInfo, OriginatedErrorRoundTripsOnce) {
    const long objectsBefore = control::LiveObjects();
    // A length of 0 takes the text up to its terminating NUL.
    ASSERT_TRUE(RoOriginateErrorW(E_ACCESSDENIED, 0, u"The caller is not elevated."));

    IRestrictedErrorInfo* info = nullptr;
    ASSERT_EQ(GetRestrictedErrorInfo(&info), S_OK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(control::LiveObjects(), objectsBefore + 1);

    BSTR description = nullptr;
    BSTR restricted = nullptr;
    // A non-null start value that is not dereferenced; it shows that the call itself sets sid to
    // null.
    BSTR sid = reinterpret_cast<BSTR>(&description);
    HRESULT error = S_OK;
    ASSERT_EQ(info->GetErrorDetails(&description, &error, &restricted, &sid), S_OK);
    EXPECT_EQ(error, E_ACCESSDENIED);
    // The description is the system's text for the code and ends in a line break; the restricted
    // description is the message given above, unchanged.
    EXPECT_EQ(TextOf(description), u"Access is denied.\r\n");
    EXPECT_EQ(TextOf(restricted), u"The caller is not elevated.");
    EXPECT_EQ(sid, nullptr);
    // The strings are the caller's to free, apart from the object that handed them out.
    SysFreeString(description);
    SysFreeString(restricted);
    info->Release();
    EXPECT_EQ(control::LiveObjects(), objectsBefore);

    // Again a start value that is not null, so that the check after the second read proves the
    // pointer was cleared.
    info = reinterpret_cast<IRestrictedErrorInfo*>(&error);
    EXPECT_EQ(GetRestrictedErrorInfo(&info), S_FALSE) << "taking the information clears it";
    EXPECT_EQ(info, nullptr);
}

TEST_F(RuntimeErrorInfo, OriginationKeepsTheGivenLengthAndIgnoresSuccess) {
    // S_OK is no failure: the call answers false and leaves nothing on the thread.
    EXPECT_FALSE(RoOriginateErrorW(S_OK, 0, u"not an error"));
    IRestrictedErrorInfo* info = nullptr;
    EXPECT_EQ(GetRestrictedErrorInfo(&info), S_FALSE);

    // The length cuts the text after four characters, leaving "four".
    ASSERT_TRUE(RoOriginateErrorW(E_FAIL, 4, u"fourth character ends"));
    ASSERT_EQ(GetRestrictedErrorInfo(&info), S_OK);
    BSTR description = nullptr;
    BSTR restricted = nullptr;
    BSTR sid = nullptr;
    HRESULT error = S_OK;
    info->GetErrorDetails(&description, &error, &restricted, &sid);
    EXPECT_EQ(TextOf(restricted), u"four");
    SysFreeString(description);
    SysFreeString(restricted);
    info->Release();
}

TEST_F(RuntimeErrorInfo, InformationBelongsToItsThread) {
    // Joined before the read, so the error certainly exists by then, but on the other thread.
    std::thread([] { standin::Originate(E_FAIL, u"elsewhere"); }).join();
    IRestrictedErrorInfo* info = nullptr;
    EXPECT_EQ(GetRestrictedErrorInfo(&info), S_FALSE);
}

TEST_F(RuntimeErrorInfo, MessageOfAnUnknownCodeHasNoSystemText) {
    const HRESULT unknown = static_cast<HRESULT>(0x8BADF00Du);
    standin::Originate(unknown, u"");
    IRestrictedErrorInfo* info = nullptr;
    ASSERT_EQ(GetRestrictedErrorInfo(&info), S_OK);
    // Both strings start as non-null values, so that null afterwards can only come from the call.
    BSTR description = reinterpret_cast<BSTR>(&info);
    BSTR restricted = reinterpret_cast<BSTR>(&info);
    BSTR sid = nullptr;
    HRESULT error = S_OK;
    ASSERT_EQ(info->GetErrorDetails(&description, &error, &restricted, &sid), S_OK);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(restricted, nullptr);
    EXPECT_EQ(error, unknown);
    info->Release();
}

struct SystemTextCase {
    DWORD messageId;
    const char16_t* text;
};

// Gives the number of characters written without the terminating NUL, or 0 on failure with the
// reason in the last error. IGNORE_INSERTS leaves insert sequences in a text as they are, since no
// arguments are passed.
DWORD Format(DWORD messageId, WCHAR* buffer, DWORD size) {
    return FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                          messageId, 0, buffer, size, nullptr);
}

TEST(RuntimeSystemText, FormatMessageGivesThePlatformsWords) {
    // Most entries are HRESULTs, and those that begin with 0x8007 wrap a Win32 code in their low
    // half. The last entry is a bare Win32 code, which must be found as well.
    const SystemTextCase cases[] = {
        {0x80070057u, u"The parameter is incorrect.\r\n"},
        {0x80004003u, u"Invalid pointer\r\n"},
        {0x80040154u, u"Class not registered\r\n"},
        {0x800704C7u, u"The operation was canceled by the user.\r\n"},
        {0x80073CF3u, u"Package failed updates, dependency or conflict validation.\r\n"},
        {0x80073D12u,
         u"A main app package is required to install this optional package.  Install the main "
         u"package first and try again.\r\n"},
        {0x80073D13u, u"This app package type is not supported on this filesystem\r\n"},
        {0x80073D1Fu,
         u"Remote drives are not supported; use \\\\server\\share to register a remote "
         u"package.\r\n"},
        {0x80073D5Au, u"The package is currently not available.\r\n"},
        {2, u"The system cannot find the file specified.\r\n"},  // a Win32 code as such
    };
    for (const SystemTextCase& c : cases) {
        SCOPED_TRACE(c.messageId);
        std::array<WCHAR, 512> buffer{};
        const std::u16string expected(c.text);
        // The count includes the closing line break but not the NUL.
        ASSERT_EQ(Format(c.messageId, buffer.data(), buffer.size()), expected.size());
        EXPECT_EQ(std::u16string(buffer.data()), expected);
    }
}

TEST(RuntimeSystemText, EveryDeploymentCodeHasALine) {
    // The codes are wrapped as HRESULTs before the lookup: 15600 is 0x3CF0 and becomes 0x80073CF0,
    // and 15706 becomes 0x80073D5A. Codes 15677 to 15699 are left out.
    for (DWORD code = 15600; code <= 15706; ++code) {
        if (code > 15676 && code < 15700) continue;  // no codes are defined there
        const std::u16string_view text = standin::SystemText(HRESULT_FROM_WIN32(code));
        // Requires some text before the line break, and also keeps size() - 2 below from wrapping
        // round.
        ASSERT_GT(text.size(), 2u) << code;
        EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << code;
    }
}

TEST(RuntimeSystemText, UnknownCodeOrShortBufferGivesNothing) {
    std::array<WCHAR, 8> buffer{};
    SetLastError(0);
    EXPECT_EQ(Format(0x8BADF00Du, buffer.data(), buffer.size()), 0u);
    EXPECT_NE(GetLastError(), 0u);
    // "Invalid pointer\r\n" needs 18 units with its NUL.
    std::array<WCHAR, 17> tooShort{};
    // The text has 15 characters and a line break of two, so 17 units leave no room for the NUL.
    // With 18 units the call succeeds and answers 17.
    EXPECT_EQ(Format(0x80004003u, tooShort.data(), tooShort.size()), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::array<WCHAR, 18> justEnough{};
    EXPECT_EQ(Format(0x80004003u, justEnough.data(), justEnough.size()), 17u);
}

}  // namespace

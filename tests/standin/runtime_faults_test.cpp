/*
 * Exercises the control interface that makes chosen platform calls fail and records calls made. A
 * test plans a fault, for the nth call of one operation or the nth call overall, then makes real
 * calls and checks the answer, the error information left on the thread and the log. Exact counts
 * matter throughout, so the fixture resets the runtime before and after each test, and an extra
 * call put into a test can shift which call fails or how many are logged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <platform_sdk.h>

#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/trace.h"
#include "runtime/withdrawals.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

using Arguments = std::vector<std::string>;

// A _wcsdup result, freed as its caller must.
struct FreeText {
    // _wcsdup allocates with malloc, so free has to release the copy, not delete. A unique_ptr
    // never calls this for null, which a failed copy returns.
    void operator()(WCHAR* text) const { std::free(text); }
};
using CopiedText = std::unique_ptr<WCHAR, FreeText>;

class RuntimeFaults : public ::testing::Test {
protected:
    void SetUp() override { standin::runtime::Reset(); }
    void TearDown() override { standin::runtime::Reset(); }
};

// The message of the error information on this thread (taking it off), or "<none>".
std::u16string TakeMessage(HRESULT* error = nullptr) {
    IRestrictedErrorInfo* info = nullptr;
    // Nothing on the thread gives S_FALSE, and then *error keeps the value its caller gave it.
    if (GetRestrictedErrorInfo(&info) != S_OK) return u"<none>";
    BSTR description = nullptr;
    BSTR restricted = nullptr;
    BSTR sid = nullptr;
    HRESULT reported = S_OK;
    info->GetErrorDetails(&description, &reported, &restricted, &sid);
    info->Release();
    // The text comes from the restricted description, not the general one. That may be null, where
    // SysStringLen gives 0, but a string cannot be built from a null pointer, hence the empty
    // literal.
    std::u16string message(restricted == nullptr ? u"" : restricted, SysStringLen(restricted));
    SysFreeString(description);
    SysFreeString(restricted);
    if (error != nullptr) *error = reported;
    return message;
}

TEST_F(RuntimeFaults, NthCallOfAnOperationFailsWithItsMessage) {
    control::FailCall("RoGetActivationFactory", 2, E_ACCESSDENIED, u"not for you");
    void* factory = nullptr;
    // The null class name makes an unplanned call answer E_INVALIDARG, so the planned failure
    // stands out and no factory comes back that would need releasing.
    const GUID anyIid{};
    std::vector<HRESULT> answers;
    for (int i = 0; i < 3; ++i) {
        answers.push_back(RoGetActivationFactory(nullptr, anyIid, &factory));
        if (answers.back() == E_ACCESSDENIED) {
            HRESULT reported = S_OK;
            // Taken off inside the loop, before the third call can leave error information of its
            // own.
            EXPECT_EQ(TakeMessage(&reported), u"not for you");
            EXPECT_EQ(reported, E_ACCESSDENIED);
        }
    }
    // The fault hits the second call alone and is then used up: the third answers as the first
    // did.
    EXPECT_EQ(answers, (std::vector<HRESULT>{E_INVALIDARG, E_ACCESSDENIED, E_INVALIDARG}));
}

TEST_F(RuntimeFaults, OverallCountRunsAcrossOperations) {
    // Counts calls of different operations together: the string is 1, the event 2 and the string
    // "three" is 3, which fails although it is only the second string.
    control::FailCallOverall(3, E_FAIL, u"third");
    HSTRING string = nullptr;
    ASSERT_EQ(standin::MakeString(u"one", &string), S_OK);                 // 1
    HANDLE event = CreateEventExW(nullptr, nullptr, 0, EVENT_ALL_ACCESS);  // 2
    ASSERT_NE(event, nullptr);
    HSTRING failed = nullptr;
    EXPECT_EQ(standin::MakeString(u"three", &failed), E_FAIL);  // 3
    EXPECT_EQ(TakeMessage(), u"third");
    // The fourth call succeeds into the same variable, so the plan does not repeat.
    EXPECT_EQ(standin::MakeString(u"four", &failed), S_OK);
    WindowsDeleteString(failed);
    WindowsDeleteString(string);
    CloseHandle(event);
}

TEST_F(RuntimeFaults, FaultWithoutMessageLeavesTheSystemText) {
    control::FailCall("WindowsCreateString", 1, E_OUTOFMEMORY, u"");
    HSTRING string = nullptr;
    EXPECT_EQ(standin::MakeString(u"x", &string), E_OUTOFMEMORY);
    // With an empty text in the plan, the message is the system's own for E_OUTOFMEMORY.
    EXPECT_EQ(TakeMessage(),
              u"Not enough memory resources are available to complete this operation.");
}

TEST_F(RuntimeFaults, CallLogKeepsOperationsAndArgumentsInOrder) {
    HANDLE event = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    WaitForSingleObject(event, 0);
    // U+00E9 is one UTF-16 unit but two bytes in the log, C3 A9, because arguments are kept as
    // UTF-8.
    const CopiedText copy(_wcsdup(u"caf\u00e9"));
    CloseHandle(event);

    const std::vector<control::CallRecord> calls = control::Calls();
    // Four calls were made, but CloseHandle is not among those logged.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].operation, "CreateEventExW");
    // Flags are logged in decimal, where CREATE_EVENT_MANUAL_RESET is 1, and the access mask in
    // hexadecimal, where EVENT_ALL_ACCESS is 0x1F0003.
    EXPECT_EQ(calls[0].arguments, (Arguments{"null", "1", "0x1F0003"}));
    EXPECT_EQ(calls[1].operation, "WaitForSingleObject");
    EXPECT_EQ(calls[1].arguments.at(1), "0");
    EXPECT_EQ(calls[2].operation, "_wcsdup");
    EXPECT_EQ(calls[2].arguments, Arguments{"caf\xC3\xA9"});
    EXPECT_EQ(control::CallsOf("_wcsdup").size(), 1u);

    control::ClearCalls();
    EXPECT_TRUE(control::Calls().empty());
}

TEST_F(RuntimeFaults, CallLogRecordsOnlyTheNamedOperationsWhileFaultsCountEveryCall) {
    control::RecordCallsOf({"_wcsdup"});
    // This operation is not among the recorded ones, so its second call can fail only if counting
    // does not depend on the log.
    control::FailCall("WaitForSingleObject", 2, E_ACCESSDENIED, u"");
    HANDLE event = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    const CopiedText copy(_wcsdup(u"kept"));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED) << "unrecorded calls still count";
    // Drops "kept" from the log, so the single record expected below must be "kept too".
    control::ClearCalls();
    const CopiedText again(_wcsdup(u"kept too"));
    CloseHandle(event);

    const std::vector<control::CallRecord> calls = control::Calls();
    ASSERT_EQ(calls.size(), 1u) << "the choice outlives ClearCalls";
    EXPECT_EQ(calls[0].arguments, Arguments{"kept too"});

    standin::runtime::Reset();
    HANDLE other = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    CloseHandle(other);
    // One record for two calls: the creation is logged again, which it was not under the earlier
    // choice, and CloseHandle leaves no record.
    ASSERT_EQ(control::Calls().size(), 1u) << "Reset records every call again";
    EXPECT_EQ(control::Calls()[0].operation, "CreateEventExW");
}

TEST_F(RuntimeFaults, WcsdupCopiesOrFailsAsPlanned) {
    const CopiedText copy(_wcsdup(u"text"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy.get()), u"text");
    // A null source gives null by itself, with no fault planned yet.
    EXPECT_EQ(CopiedText(_wcsdup(nullptr)), nullptr);

    // Counting starts when the plan is made, so the two _wcsdup calls above do not use it up.
    control::FailCall("_wcsdup", 1, E_OUTOFMEMORY, u"");
    EXPECT_EQ(CopiedText(_wcsdup(u"text")), nullptr);
    EXPECT_EQ(TakeMessage(), u"<none>") << "the C runtime leaves no error information";
}

TEST_F(RuntimeFaults, ResetForgetsPlansAndWithdrawals) {
    control::FailCall("WindowsCreateString", 1, E_FAIL, u"");
    control::WithdrawClass(u"Windows.System.Launcher");
    const GUID iid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    control::WithdrawInterface(iid);
    standin::runtime::Reset();

    HSTRING string = nullptr;
    // Would fail if the plan had outlived Reset. It is also the one call the log holds at the end,
    // since neither the delete nor the withdrawal queries are recorded.
    EXPECT_EQ(standin::MakeString(u"fine", &string), S_OK);
    WindowsDeleteString(string);
    EXPECT_FALSE(standin::IsClassWithdrawn(u"Windows.System.Launcher"));
    EXPECT_FALSE(standin::IsInterfaceWithdrawn(iid));
    EXPECT_EQ(control::Calls().size(), 1u);
}

}  // namespace

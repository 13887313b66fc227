// kelvoLaunchPackage at the platform boundary: what reaches the URI factory and the launcher,
// how each end of the launch operation is reported, the ten-minute wait, and that nothing is
// left behind.
#include <functional>
#include <string>
#include <vector>

#include "standin/launcher_controls.h"
#include "support/platform_test.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::OperationPlan;
using standin::control::Outcome;
using standin::control::PlanOperation;
using standin::control::Timing;

// An ordinary absolute URI for the tests whose subject is what happens after the text has been
// accepted. Each of them plans an operation or arranges a failure first, so the outcome comes from
// that set-up and not from the address.
constexpr kelvoChar kLaunchUri[] = u"https://example.com/start";
// The platform's code for a method called in the wrong state, here results asked of a launch that
// is still running. The literal does not fit a signed 32-bit HRESULT as a positive number, hence
// the cast.
constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);

// Sets the outcome alone and leaves the other fields at their defaults. Tests adjust the returned
// copy, for instance its timing or delay, before they hand it to PlanOperation.
OperationPlan Plan(Outcome outcome) {
    OperationPlan plan;
    plan.outcome = outcome;
    return plan;
}

// Both code fields carry the same value, so a test using this plan does not depend on which of
// them is read. The text is a marker: if it ever came through, ExpectEmptyText would find 'w'
// where it wants the terminator.
OperationPlan Failing(HRESULT code) {
    OperationPlan plan = Plan(Outcome::Fail);
    plan.errorCode = code;
    plan.extendedErrorCode = code;
    plan.errorText = u"words a launch never reports";
    return plan;
}

// Keeps the two out-parameters between a launch and the checks on it, and owns the returned text.
// A test may call Launch repeatedly, but must look at the text before the next call frees it.
class LaunchPackageTest : public PlatformTest {
protected:
    // Frees the text of the last launch even when an ASSERT ended the test early, and does so
    // before the base class tears down.
    void TearDown() override {
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    kelvoResult Launch(const kelvoChar* uri, void* secondArgument = nullptr) {
        FreeText(errorText);
        // No test expects 0xFFFFFFFF, so a call that leaves the code unwritten fails the
        // comparison, also where the expected code is 0.
        errorCode = 0xFFFFFFFF;
        return kelvoLaunchPackage(uri, secondArgument, &errorCode, &errorText);
    }

    void ExpectEmptyText() const {
        // A null pointer and an empty string are different answers here: completed launches give
        // null, canceled ones an allocated empty text. The ASSERT leaves this helper before the
        // next line would dereference null.
        ASSERT_NE(errorText, nullptr);
        EXPECT_EQ(errorText[0], 0);
    }

    // The launcher was never asked: neither its statics nor a launch.
    static void ExpectNoLaunchAttempted() {
        // Factories of other classes may be requested, since creating the URI needs one. The class
        // names are therefore compared instead of expecting no activation at all.
        for (const auto& call : CallsOf("RoGetActivationFactory"))
            EXPECT_NE(call.arguments.at(0), "Windows.System.Launcher");
        EXPECT_TRUE(CallsOf("ILauncherStatics.LaunchUriAsync").empty());
        EXPECT_TRUE(standin::control::Launches().empty());
    }

    std::uint32_t errorCode = 0;
    // Null until a launch stores something, so the first Launch and the TearDown of a skipped test
    // have no text to free.
    kelvoChar* errorText = nullptr;
};

// Success means that the launch operation completed, not that an app accepted the URI. The planned
// true and false must therefore look the same to the caller, and the empty GetResults list shows
// that the library does not fetch the value.
TEST_F(LaunchPackageTest, CompletedLaunchIsSuccessWhateverItsValueAndTheValueIsNotRead) {
    OperationPlan launchedFalse = Plan(Outcome::Complete);
    launchedFalse.launchResult = false;
    OperationPlan launchedTrue = Plan(Outcome::Complete);
    launchedTrue.launchResult = true;
    struct Case {
        const char* name;
        const kelvoChar* uri;
        std::vector<OperationPlan> plans;  // none: the stand-in's real launcher decides
    } cases[] = {
        {"planned true", kLaunchUri, {launchedTrue}},
        {"planned false", kLaunchUri, {launchedFalse}},
        {"planned false, already final", kLaunchUri, {[&] {
             // Differs from the case before in timing alone: the operation is final from the
             // start, so the library must also cope with a launch that has ended before it begins
             // to wait.
             OperationPlan plan = launchedFalse;
             plan.timing = Timing::AlreadyFinal;
             return plan;
         }()}},
        {"real launch of a system scheme", u"mailto:someone@example.com", {}},
        {"real launch of a scheme nobody handles", u"nobody-handles-this:x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks below count calls per case. Without this, the second case would already see
        // two LaunchUriAsync calls.
        standin::control::ClearCalls();
        for (const auto& plan : c.plans) PlanOperation("LaunchUriAsync", plan);

        EXPECT_EQ(Launch(c.uri), KELVO_SUCCESS);
        EXPECT_EQ(errorCode, 0u);
        EXPECT_EQ(errorText, nullptr);
        EXPECT_EQ(CallsOf("ILauncherStatics.LaunchUriAsync").size(), 1u);
        EXPECT_TRUE(CallsOf("ILaunchOperation.GetResults").empty());
    }
    ExpectNothingLeftBehind();
}

TEST_F(LaunchPackageTest, SecondArgumentIsNeverRead) {
    int unrelated = 42;
    // The addresses 1 and all-ones cannot be read, so following either would crash the test. The
    // pointer to a real variable covers the opposite case, a write that would otherwise go
    // unnoticed, and the value 42 is checked at the end.
    void* values[] = {nullptr, &unrelated, reinterpret_cast<void*>(1),
                      reinterpret_cast<void*>(~std::uintptr_t{0})};
    for (void* value : values) {
        PlanOperation("LaunchUriAsync", Plan(Outcome::Complete));
        EXPECT_EQ(Launch(kLaunchUri, value), KELVO_SUCCESS) << value;
        EXPECT_EQ(errorCode, 0u);
        EXPECT_EQ(errorText, nullptr);
    }
    EXPECT_EQ(unrelated, 42);
}

// The recorded arguments must match the input down to "?id=7&mode=edit#top", at the factory and
// again at the launcher. Dropping the query or fragment, or escaping a character on the way, would
// break one of the comparisons.
TEST_F(LaunchPackageTest, WholeTextReachesTheUriFactoryAndItsUriTheLauncher) {
    PlanOperation("LaunchUriAsync", Plan(Outcome::Complete));

    EXPECT_EQ(Launch(u"contoso-notes://open/note?id=7&mode=edit#top"), KELVO_SUCCESS);
    const auto made = CallsOf("IUriRuntimeClassFactory.CreateUri");
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].arguments,
              std::vector<std::string>{"contoso-notes://open/note?id=7&mode=edit#top"});
    const auto launched = CallsOf("ILauncherStatics.LaunchUriAsync");
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].arguments,
              std::vector<std::string>{"contoso-notes://open/note?id=7&mode=edit#top"});
}

// The code stays 0 because cancellation is not an error, yet the text is an allocated empty string
// that the caller has to free. GetResults stays uncalled, unlike for a launch in error, where one
// call is expected.
TEST_F(LaunchPackageTest, CanceledLaunchIsCanceledWithAnEmptyTextToFree) {
    PlanOperation("LaunchUriAsync", Plan(Outcome::Cancel));

    EXPECT_EQ(Launch(kLaunchUri), KELVO_CANCELED);
    EXPECT_EQ(errorCode, 0u);
    ExpectEmptyText();
    EXPECT_TRUE(CallsOf("ILaunchOperation.GetResults").empty());
    ExpectNothingLeftBehind();
}

// The code of the operation comes through, but the text planned by Failing does not. One
// GetResults call belongs to this path; the next test makes that very call fail.
TEST_F(LaunchPackageTest, LaunchInErrorIsFailureWithItsCodeAndAnEmptyText) {
    PlanOperation("LaunchUriAsync", Failing(E_ACCESSDENIED));

    EXPECT_EQ(Launch(kLaunchUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    ExpectEmptyText();
    EXPECT_EQ(CallsOf("ILaunchOperation.GetResults").size(), 1u);
    ExpectNothingLeftBehind();
}

// Two errors compete: the operation ended with E_ACCESSDENIED, and the call for its results is
// refused with 0x80010108. The later refusal wins and, unlike the operation's own error, brings
// its message along.
TEST_F(LaunchPackageTest, LaunchInErrorWhoseResultsAreRefusedReportsTheRefusal) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    constexpr HRESULT kDisconnected = static_cast<HRESULT>(0x80010108);
    PlanOperation("LaunchUriAsync", Failing(E_ACCESSDENIED));
    standin::control::FailCall("ILaunchOperation.GetResults", 1, kDisconnected,
                               u"the launcher went away");

    EXPECT_EQ(Launch(kLaunchUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80010108u);
    EXPECT_EQ(U8(errorText), "the launcher went away");
    ExpectNothingLeftBehind();
}

TEST_F(LaunchPackageTest, TextThePlatformRefusesIsReportedAndNothingIsLaunched) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    // The first two have no scheme, and the third has one that starts with a digit, where a letter
    // is required. Each must still reach CreateUri once, which shows that the platform makes the
    // judgement and that it falls before the launcher is touched.
    for (const std::string text : {"not a uri", "dartwinrt", "1st:scheme-may-not-start-so"}) {
        SCOPED_TRACE(text);
        standin::control::ClearCalls();

        EXPECT_EQ(Launch(U16(text).c_str()), KELVO_FAILURE);
        EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_INVALIDARG));
        EXPECT_EQ(U8(errorText), text + " is not a valid absolute URI.");
        EXPECT_EQ(CallsOf("IUriRuntimeClassFactory.CreateUri").size(), 1u);
        ExpectNoLaunchAttempted();
    }
    ExpectNothingLeftBehind();
}

// Empty is not treated like null, which is an invalid argument. The empty string goes to CreateUri
// as it is, and the caller gets the platform's E_POINTER with the system's text for that code.
TEST_F(LaunchPackageTest, EmptyTextIsLeftToThePlatform) {
    KELVO_SKIP_UNDER_WINE("Wine 8 has no system text for E_POINTER");
    EXPECT_EQ(Launch(u""), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_POINTER));
    EXPECT_EQ(U8(errorText), "Invalid pointer");
    const auto made = CallsOf("IUriRuntimeClassFactory.CreateUri");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].arguments, std::vector<std::string>{""});
    ExpectNoLaunchAttempted();
    ExpectNothingLeftBehind();
}

// A failure with code 0 and a null text, so callers cannot count on a text whenever the status is
// KELVO_FAILURE. The empty CreateUri list fixes the order: the event comes before the URI.
TEST_F(LaunchPackageTest, EventThatCannotBeCreatedIsFailureWithNothingElseDone) {
    KELVO_SKIP_UNDER_WINE("event creation is the host's own; the stand-in cannot fail it");
    standin::control::FailEventCreation();

    EXPECT_EQ(Launch(kLaunchUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(errorText, nullptr);
    EXPECT_TRUE(CallsOf("IUriRuntimeClassFactory.CreateUri").empty());
    ExpectNoLaunchAttempted();
    ExpectNothingLeftBehind();
}

// Each way for the platform to refuse on the road to the launch, set up before one call.
struct Refusal {
    const char* name;
    // Kept as a function so that the set-up runs after the Reset in the test loop; done while the
    // list is built, it would be wiped out again.
    std::function<void()> arrange;
    std::uint32_t code;
    std::string text;
};

// The interface id of ILauncherStatics. WithdrawInterface takes the id, whereas the class is
// withdrawn by name.
const GUID kLauncherStaticsIid = {
    0x277151c3, 0x9e3e, 0x42f6, {0x91, 0xa4, 0x5d, 0xfd, 0xeb, 0x23, 0x24, 0x51}};

// The entries follow the launch from the activation of the class to the wait. Where a refusal
// brings a text of its own, that text is expected; where it brings none, the system's message for
// the code is.
std::vector<Refusal> Refusals() {
    using standin::control::FailCall;
    return {
        {"launcher withdrawn", [] { standin::control::WithdrawClass(u"Windows.System.Launcher"); },
         0x80040154u, "Class not registered"},
        {"statics withdrawn", [] { standin::control::WithdrawInterface(kLauncherStaticsIid); },
         static_cast<std::uint32_t>(E_NOINTERFACE), "No such interface supported"},
        {"launch call refused",
         [] { FailCall("ILauncherStatics.LaunchUriAsync", 1, E_ACCESSDENIED, u"not you"); },
         static_cast<std::uint32_t>(E_ACCESSDENIED), "not you"},
        {"handler refused",
         [] {
             // The launch never ends by itself, so no completion can get ahead of the refused
             // handler.
             PlanOperation("LaunchUriAsync", Plan(Outcome::Never));
             FailCall("ILaunchOperation.put_Completed", 1, E_UNEXPECTED, u"no handlers today");
         },
         static_cast<std::uint32_t>(E_UNEXPECTED), "no handlers today"},
        {"status unreadable",
         [] {
             PlanOperation("LaunchUriAsync", Plan(Outcome::Complete));
             FailCall("IAsyncInfo.get_Status", 1, E_OUTOFMEMORY, u"");
         },
         static_cast<std::uint32_t>(E_OUTOFMEMORY),
         "Not enough memory resources are available "
         "to complete this operation."},
        {"wait failed on a running launch",
         [] {
             // The wait fails while the launch is unfinished. What gets reported is not an error
             // of the wait but the illegal method call, the same answer as for an ignored cancel
             // whose results are refused.
             PlanOperation("LaunchUriAsync", Plan(Outcome::Never));
             standin::control::FailWait();
         },
         static_cast<std::uint32_t>(kIllegalMethodCall),
         "A method was called at an unexpected time."},
    };
}

TEST_F(LaunchPackageTest, RefusalsOnTheWayAreReportedAndRepeatedOnesLeaveNothingBehind) {
    KELVO_SKIP_UNDER_WINE(
        "checks OpenHandles, and fails the wait; handles and waits are the host's own");
    for (int round = 0; round < 3; ++round) {
        for (const Refusal& refusal : Refusals()) {
            SCOPED_TRACE(refusal.name);
            // Clears the previous refusal, so that one entry's withdrawn class or failing call
            // does not decide the result of the next.
            standin::control::Reset();
            refusal.arrange();

            EXPECT_EQ(Launch(kLaunchUri), KELVO_FAILURE);
            EXPECT_EQ(errorCode, refusal.code);
            EXPECT_EQ(U8(errorText), refusal.text);
            FreeText(errorText);
            // The handler's own handle goes when the platform lets go of the handler, which a
            // worker may do after the call has returned.
            standin::control::WaitForIdle();
            // Checked after each refusal, so a leaked handle is pinned to the entry named in the
            // trace.
            EXPECT_EQ(standin::control::OpenHandles(), 0);
        }
    }
    ExpectNothingLeftBehind();
}

// The ten-minute limit, on the virtual clock.
class LaunchTimeoutTest : public LaunchPackageTest {
protected:
    void SetUp() override {
        LaunchPackageTest::SetUp();
        // Comes before the clock is switched, so a run under Wine skips without touching the
        // virtual clock.
        KELVO_SKIP_UNDER_WINE("needs the stand-in's virtual clock; waits are the host's own");
        standin::control::UseVirtualClock();
    }
};

TEST_F(LaunchTimeoutTest, LaunchEndingJustInTimeIsNotCanceled) {
    OperationPlan plan = Plan(Outcome::Complete);
    plan.timing = Timing::After;
    // One millisecond below the limit of 10 * 60 * 1000 = 600000. The clock must read 599999
    // afterwards, which shows that the completion ended the wait and not the limit.
    plan.delayMs = 599999;
    PlanOperation("LaunchUriAsync", plan);

    EXPECT_EQ(Launch(kLaunchUri), KELVO_SUCCESS);
    EXPECT_TRUE(CallsOf("IAsyncInfo.Cancel").empty());
    EXPECT_EQ(standin::control::NowMs(), 599999u);
    ExpectNothingLeftBehind();
}

TEST_F(LaunchTimeoutTest, LaunchStillRunningIsCanceledOnceAndCollectedWithoutASecondWait) {
    struct Case {
        const char* name;
        bool honourCancel;
        bool getResultsWhileStarted;
        int endsAfterStatusReads;
        kelvoResult result;
        std::uint32_t code;
        std::string text;  // "<null>" for none
    } cases[] = {
        {"cancel honoured", true, false, 0, KELVO_CANCELED, 0, ""},
        {"cancel ignored, results refused", false, false, 0, KELVO_FAILURE,
         static_cast<std::uint32_t>(kIllegalMethodCall),
         "A method was called at an unexpected time."},
        {"cancel ignored, results answered", false, true, 0, KELVO_FAILURE, 0, ""},
        // Seen running by the collection, it completes just after: a completed launch.
        {"cancel ignored, completes while collected", false, false, 1, KELVO_SUCCESS, 0, "<null>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standin::control::Reset();
        standin::control::UseVirtualClock();
        // A count of 0 plans a launch that never ends by itself; a count of 1 plans one that
        // completes after a single status read has seen it running.
        OperationPlan plan = Plan(c.endsAfterStatusReads > 0 ? Outcome::Complete : Outcome::Never);
        plan.honourCancel = c.honourCancel;
        plan.getResultsWhileStarted = c.getResultsWhileStarted;
        plan.endsAfterStatusReads = c.endsAfterStatusReads;
        PlanOperation("LaunchUriAsync", plan);

        EXPECT_EQ(Launch(kLaunchUri), c.result);
        EXPECT_EQ(errorCode, c.code);
        // The text form of a null pointer is "<null>", which keeps it apart from the empty text of
        // a canceled launch.
        EXPECT_EQ(U8(errorText), c.text);
        EXPECT_EQ(CallsOf("IAsyncInfo.Cancel").size(), 1u);
        EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 1u);
        // Together with the single wait counted above, this shows that nothing waits again after
        // the cancel: the clock stands exactly at the limit, even in the cases where the launch
        // ignores the cancel.
        EXPECT_EQ(standin::control::NowMs(), 600000u);
        EXPECT_EQ(standin::control::RunningOperations(), 0);  // released with the call
    }
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::testing

// kelvoInstallPackage at the platform boundary: what reaches the package manager, how each
// outcome of the add request is reported, the ten-minute wait, and that nothing is left behind.
#include <string>
#include <vector>

#include "support/platform_test.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::OperationPlan;
using standin::control::Outcome;
using standin::control::PlanOperation;
using standin::control::Timing;

constexpr kelvoChar kPackageUri[] = u"file:///opt/packages/app.msix";

OperationPlan Plan(Outcome outcome) {
    OperationPlan plan;
    plan.outcome = outcome;
    return plan;
}

// Puts the same code in both error fields, so these tests hold whichever of the two the library
// reads.
OperationPlan Failing(HRESULT code, std::u16string text) {
    OperationPlan plan = Plan(Outcome::Fail);
    plan.errorCode = code;
    plan.extendedErrorCode = code;
    plan.errorText = std::move(text);
    return plan;
}

class InstallPackageTest : public PlatformTest {
protected:
    void TearDown() override {
        // Frees the text of the last install; Install has already freed those before it.
        FreeText(errorText);
        PlatformTest::TearDown();
    }

    kelvoResult Install(const kelvoChar* uri, const kelvoChar* const* dependencies = nullptr,
                        std::int32_t options = 0) {
        FreeText(errorText);
        // A stale value, so a test that expects 0 proves that the call wrote the code and did not
        // just leave it alone.
        errorCode = 0xFFFFFFFF;
        return kelvoInstallPackage(uri, dependencies, options, &errorCode, &errorText);
    }

    // The arguments of the one add request the package manager saw.
    std::vector<std::string> AddRequest() {
        const auto calls = CallsOf("IPackageManager.AddPackageAsync");
        // A mismatch is recorded without leaving the method, since a fatal assertion cannot be
        // used where a value is returned. Hence the check for an empty log before front(); the
        // callers then stop on the argument count.
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? std::vector<std::string>{} : calls.front().arguments;
    }

    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
};

TEST_F(InstallPackageTest, CompletedDeploymentReportsSuccessAndNothingElse) {
    PlanOperation("AddPackageAsync", Plan(Outcome::Complete));

    EXPECT_EQ(Install(kPackageUri), KELVO_SUCCESS);
    EXPECT_EQ(errorCode, 0u);
    // Success gives no text at all, whereas a canceled deployment, also with code 0, gives an
    // empty text that must be freed.
    EXPECT_EQ(errorText, nullptr);
    ExpectNothingLeftBehind();
}

// The operation has ended before the library can listen for its end. The result must still be
// collected, with a single wait and the operation's own code and text.
TEST_F(InstallPackageTest, OperationAlreadyFinalWhenTheHandlerIsAttachedIsCollectedAtOnce) {
    KELVO_SKIP_UNDER_WINE("counts waits, which are the host's own kernel32 calls");
    OperationPlan plan = Failing(0x80073CFB, u"already there");
    plan.timing = Timing::AlreadyFinal;
    PlanOperation("AddPackageAsync", plan);

    EXPECT_EQ(Install(kPackageUri), KELVO_PACKAGE_ALREADY_EXISTS);
    EXPECT_EQ(errorCode, 0x80073CFBu);
    EXPECT_EQ(U8(errorText), "already there");
    EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 1u);
    ExpectNothingLeftBehind();
}

// One row of the mapping: the code the operation fails with, and the result the caller must get
// for it.
struct FailedDeployment {
    std::uint32_t code;
    kelvoResult expected;
};

class FailedDeploymentTest : public InstallPackageTest,
                             public ::testing::WithParamInterface<FailedDeployment> {};

// The code reaches the caller unchanged even where the result is general: 0x80073CF9 becomes
// KELVO_FAILURE, yet errorCode still says 0x80073CF9.
TEST_P(FailedDeploymentTest, IsMappedWithTheOperationsCodeAndText) {
    PlanOperation("AddPackageAsync",
                  Failing(static_cast<HRESULT>(GetParam().code), u"the platform's words"));

    EXPECT_EQ(Install(kPackageUri), GetParam().expected);
    EXPECT_EQ(errorCode, GetParam().code);
    EXPECT_EQ(U8(errorText), "the platform's words");
    ExpectNothingLeftBehind();
}

// The first three codes have results of their own; the last three stand for the rest, which falls
// to KELVO_FAILURE.
INSTANTIATE_TEST_SUITE_P(Codes, FailedDeploymentTest,
                         ::testing::Values(FailedDeployment{0x80073D02, KELVO_PACKAGES_IN_USE},
                                           FailedDeployment{0x80073CFB,
                                                            KELVO_PACKAGE_ALREADY_EXISTS},
                                           FailedDeployment{0x80073D06, KELVO_PACKAGE_DOWNGRADE},
                                           FailedDeployment{0x80073CF9, KELVO_FAILURE},
                                           FailedDeployment{0x80004005, KELVO_FAILURE},
                                           FailedDeployment{0x80083CF4, KELVO_FAILURE}));

TEST_F(InstallPackageTest, EmptyPlatformTextIsAnAllocatedEmptyText) {
    PlanOperation("AddPackageAsync", Failing(static_cast<HRESULT>(0x80073CF3), u""));

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    // Checked fatally because the next line reads the first character. An empty text is an
    // allocation, not a null pointer.
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText[0], 0);
}

TEST_F(InstallPackageTest, CanceledDeploymentIsCanceledWithAnEmptyTextToFree) {
    PlanOperation("AddPackageAsync", Plan(Outcome::Cancel));

    EXPECT_EQ(Install(kPackageUri), KELVO_CANCELED);
    EXPECT_EQ(errorCode, 0u);
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText[0], 0);
    ExpectNothingLeftBehind();
}

// The event comes before any URI or add request, so neither appears in the log. The outputs are
// already cleared by then: the stale code has become 0, and only the result tells of the failure.
TEST_F(InstallPackageTest, EventThatCannotBeCreatedIsFailureWithNothingElseDone) {
    KELVO_SKIP_UNDER_WINE("event creation is the host's own; the stand-in cannot fail it");
    standin::control::FailEventCreation();

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(errorText, nullptr);
    EXPECT_TRUE(CallsOf("IUriRuntimeClassFactory.CreateUri").empty());
    EXPECT_TRUE(CallsOf("IPackageManager.AddPackageAsync").empty());
    ExpectNothingLeftBehind();
}

TEST_F(InstallPackageTest, PlatformExceptionReportsItsCodeAndMessage) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    // Here the request itself is refused, so there is no operation to wait for; code and text come
    // from the failed call.
    standin::control::FailCall("IPackageManager.AddPackageAsync", 1, E_ACCESSDENIED,
                               u"the request was refused");

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    EXPECT_EQ(U8(errorText), "the request was refused");
    ExpectNothingLeftBehind();
}

TEST_F(InstallPackageTest, PlatformExceptionWithoutAnyMessageGivesAnAllocatedEmptyText) {
    // A code for which the system has no words either. With an empty message as well, no source of
    // text is left, and the caller must still get an allocated empty one.
    constexpr HRESULT kUnknownToTheSystem = static_cast<HRESULT>(0x80AB0001);
    standin::control::FailCall("IPackageManager.AddPackageAsync", 1, kUnknownToTheSystem, u"");

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80AB0001u);
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText[0], 0);
    ExpectNothingLeftBehind();
}

TEST_F(InstallPackageTest, MissingPackageManagerIsReportedWithTheSystemText) {
    KELVO_SKIP_UNDER_WINE("Wine 8 has no system text for REGDB_E_CLASSNOTREG");
    // Makes the activation of the package manager fail without a planned message, so the text has
    // to come from the system's wording for the code.
    standin::control::WithdrawClass(u"Windows.Management.Deployment.PackageManager");

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x80040154u);
    EXPECT_EQ(U8(errorText), "Class not registered");
    ExpectNothingLeftBehind();
}

// The log shows the list joined by line feeds. A null list and a list holding only its terminator
// both arrive empty, order is kept, and a URI given twice is passed on twice.
TEST_F(InstallPackageTest, DependencyListReachesThePlatformInOrderAndNeverNull) {
    const kelvoChar* none[] = {nullptr};
    const kelvoChar* three[] = {u"file:///d/a.msix", u"file:///d/b.msix", u"file:///d/c.msix",
                                nullptr};
    const kelvoChar* twice[] = {u"file:///d/a.msix", u"file:///d/a.msix", nullptr};
    struct Case {
        const kelvoChar* const* list;
        std::string expected;
    } cases[] = {{nullptr, ""},
                 {none, ""},
                 {three, "file:///d/a.msix\nfile:///d/b.msix\nfile:///d/c.msix"},
                 {twice, "file:///d/a.msix\nfile:///d/a.msix"}};
    for (const Case& c : cases) {
        // AddRequest expects exactly one logged call, so the calls of the round before must go.
        standin::control::ClearCalls();
        PlanOperation("AddPackageAsync", Plan(Outcome::Complete));
        EXPECT_EQ(Install(kPackageUri, c.list), KELVO_SUCCESS) << c.expected;
        const auto request = AddRequest();
        ASSERT_EQ(request.size(), 3u);
        EXPECT_EQ(request[0], "file:///opt/packages/app.msix");
        EXPECT_EQ(request[1], c.expected);
    }
    ExpectNothingLeftBehind();
}

// The package's URI takes one activation and a list with entries takes one more, however long it
// is: 1 for the empty list, 2 for three dependencies. A factory per entry would give 4.
TEST_F(InstallPackageTest, OneUriFactoryServesTheWholeDependencyList) {
    KELVO_SKIP_UNDER_WINE("counts RoGetActivationFactory calls, which are the host's own");
    const kelvoChar* none[] = {nullptr};
    const kelvoChar* three[] = {u"file:///d/a.msix", u"file:///d/b.msix", u"file:///d/c.msix",
                                nullptr};
    for (const auto& [list, activations] :
         {std::pair{static_cast<const kelvoChar* const*>(none), std::size_t{1}},
          std::pair{static_cast<const kelvoChar* const*>(three), std::size_t{2}}}) {
        standin::control::ClearCalls();
        PlanOperation("AddPackageAsync", Plan(Outcome::Complete));
        EXPECT_EQ(Install(kPackageUri, list), KELVO_SUCCESS);
        std::size_t uriFactories = 0;
        // Other classes are activated through the same function, the package manager among them,
        // so only calls naming the URI class are counted.
        for (const auto& call : CallsOf("RoGetActivationFactory"))
            uriFactories +=
                !call.arguments.empty() && call.arguments[0] == "Windows.Foundation.Uri";
        EXPECT_EQ(uriFactories, activations);
    }
}

// The options are compared as a whole value, not tested as bits: -1 has the lowest bit set and
// must still give "0".
TEST_F(InstallPackageTest, OnlyOptionOneForcesApplicationShutdown) {
    for (const std::int32_t options : {1, 0, 2, 32, 64, -1}) {
        standin::control::ClearCalls();
        PlanOperation("AddPackageAsync", Plan(Outcome::Complete));
        EXPECT_EQ(Install(kPackageUri, nullptr, options), KELVO_SUCCESS);
        const auto request = AddRequest();
        ASSERT_EQ(request.size(), 3u);
        EXPECT_EQ(request[2], options == 1 ? "1" : "0") << "options " << options;
    }
}

// Both texts are bad, but the package's is turned into a URI first and ends the call. One
// CreateUri call, and a message that names the package's text, show that the dependency was not
// reached.
TEST_F(InstallPackageTest, RejectedPackageTextIsReportedBeforeAnyDependencyIsRead) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    const kelvoChar* dependencies[] = {u"also not a uri", nullptr};

    EXPECT_EQ(Install(u"not a uri", dependencies), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_INVALIDARG));
    EXPECT_EQ(U8(errorText), "not a uri is not a valid absolute URI.");
    EXPECT_EQ(CallsOf("IUriRuntimeClassFactory.CreateUri").size(), 1u);
    EXPECT_TRUE(CallsOf("IPackageManager.AddPackageAsync").empty());
    ExpectNothingLeftBehind();
}

TEST_F(InstallPackageTest, RejectedSecondDependencyStopsTheRequestBeforeTheAdd) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    const kelvoChar* dependencies[] = {u"file:///d/a.msix", u"bad", u"file:///d/c.msix", nullptr};

    EXPECT_EQ(Install(kPackageUri, dependencies), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_INVALIDARG));
    EXPECT_EQ(U8(errorText), "bad is not a valid absolute URI.");
    // The package, the first dependency and the bad one; the third dependency is not tried.
    EXPECT_EQ(CallsOf("IUriRuntimeClassFactory.CreateUri").size(), 3u);
    EXPECT_TRUE(CallsOf("IPackageManager.AddPackageAsync").empty());
    ExpectNothingLeftBehind();
}

// The library makes no check of its own: the empty text goes to CreateUri once, and the platform's
// E_POINTER comes back, not the E_INVALIDARG of a malformed text.
TEST_F(InstallPackageTest, EmptyPackageTextIsLeftToThePlatform) {
    EXPECT_EQ(Install(u""), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_POINTER));
    EXPECT_EQ(CallsOf("IUriRuntimeClassFactory.CreateUri").size(), 1u);
    ExpectNothingLeftBehind();
}

TEST_F(InstallPackageTest, RepeatedCallsOnOneThreadEachInitialiseItAndWork) {
    KELVO_SKIP_UNDER_WINE("counts RoInitialize calls, which are the host's own");
    for (int i = 0; i < 3; ++i) {
        PlanOperation("AddPackageAsync", Plan(Outcome::Complete));
        EXPECT_EQ(Install(kPackageUri), KELVO_SUCCESS);
    }
    // One initialisation per call, so no call relies on what an earlier one left on the thread.
    EXPECT_EQ(CallsOf("RoInitialize").size(), 3u);
    ExpectNothingLeftBehind();
}

// The ten-minute limit, on the virtual clock.
class InstallTimeoutTest : public InstallPackageTest {
protected:
    void SetUp() override {
        InstallPackageTest::SetUp();
        // Skipping in SetUp covers each test of this fixture, so they need no skip of their own.
        KELVO_SKIP_UNDER_WINE("needs the stand-in's virtual clock; waits are the host's own");
        standin::control::UseVirtualClock();
    }

    // An operation that completes at `delayMs` on the clock. With `honourCancel` false it ignores
    // a cancel and runs on to that time.
    static OperationPlan RunningUntil(std::uint64_t delayMs, bool honourCancel) {
        OperationPlan plan = Plan(Outcome::Complete);
        plan.timing = Timing::After;
        plan.delayMs = delayMs;
        plan.honourCancel = honourCancel;
        return plan;
    }
};

// One millisecond inside the limit of 600000. The clock standing at 599999 shows that the call
// returned as soon as the operation ended, not at the limit.
TEST_F(InstallTimeoutTest, OperationFinishingJustInTimeIsNotCanceled) {
    PlanOperation("AddPackageAsync", RunningUntil(599999, true));

    EXPECT_EQ(Install(kPackageUri), KELVO_SUCCESS);
    EXPECT_TRUE(CallsOf("IAsyncInfo.Cancel").empty());
    EXPECT_EQ(standin::control::NowMs(), 599999u);
    ExpectNothingLeftBehind();
}

TEST_F(InstallTimeoutTest, OperationCanceledInTimeIsCanceledAfterOneCancelAndOneWait) {
    // Never ends by itself, but gives way to the cancel sent when the wait runs out at 600000 ms.
    // That cancel is not followed by a second wait.
    OperationPlan plan = Plan(Outcome::Never);
    PlanOperation("AddPackageAsync", plan);

    EXPECT_EQ(Install(kPackageUri), KELVO_CANCELED);
    EXPECT_EQ(errorCode, 0u);
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText[0], 0);
    EXPECT_EQ(CallsOf("IAsyncInfo.Cancel").size(), 1u);
    EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 1u);
    EXPECT_EQ(standin::control::NowMs(), 600000u);
    ExpectNothingLeftBehind();
}

TEST_F(InstallTimeoutTest, OperationStillRunningIsFailureWithTheRefusalOfItsResults) {
    OperationPlan plan = Plan(Outcome::Never);
    // The cancel is ignored, so the operation is still running when its results are asked for. The
    // platform refuses them, and that refusal supplies the code and the text.
    plan.honourCancel = false;
    PlanOperation("AddPackageAsync", plan);

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x8000000Eu);  // E_ILLEGAL_METHOD_CALL from GetResults
    EXPECT_EQ(U8(errorText), "A method was called at an unexpected time.");
    EXPECT_EQ(CallsOf("IAsyncInfo.Cancel").size(), 1u);
    EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 1u);
    EXPECT_EQ(standin::control::RunningOperations(), 0);  // released with the call
    ExpectNothingLeftBehind();
}

TEST_F(InstallTimeoutTest, StillRunningOperationThatAnswersIsFailureWithItsCurrentCode) {
    OperationPlan plan = Plan(Outcome::Never);
    plan.honourCancel = false;
    // The results are handed out although the operation has not ended, with code 0 and no words.
    // The result must therefore follow from the unfinished status; code 0 alone must not pass for
    // success.
    plan.getResultsWhileStarted = true;
    PlanOperation("AddPackageAsync", plan);

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0u);
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText[0], 0);
    ExpectNothingLeftBehind();
}

// Collected while still running (after a timeout whose cancel is ignored, or after a failed
// wait), the operation completes just after its status was read: the caller sees one state of
// it, and a completed deployment is never a failure without a code.
TEST_F(InstallTimeoutTest, OperationCompletingWhileCollectedIsReportedAsOneStateOfIt) {
    for (const bool waitFails : {false, true}) {
        SCOPED_TRACE(waitFails ? "wait failed" : "timed out");
        // Clears the first round's calls, plan and clock; the virtual clock has to be asked for
        // again afterwards.
        standin::control::Reset();
        standin::control::UseVirtualClock();
        OperationPlan plan = Plan(Outcome::Complete);
        plan.honourCancel = false;
        // The operation ends right after the first status read. Pairing that "still running" with
        // the results fetched later would report a failure with code 0, so the expected answer is
        // plain success.
        plan.endsAfterStatusReads = 1;
        PlanOperation("AddPackageAsync", plan);
        if (waitFails) standin::control::FailWait();

        EXPECT_EQ(Install(kPackageUri), KELVO_SUCCESS);
        EXPECT_EQ(errorCode, 0u);
        EXPECT_EQ(errorText, nullptr);
        // A wait that timed out sends one cancel, a wait that failed sends none.
        EXPECT_EQ(CallsOf("IAsyncInfo.Cancel").size(), waitFails ? 0u : 1u);
        EXPECT_EQ(standin::control::RunningOperations(), 0);
    }
    ExpectNothingLeftBehind();
}

TEST_F(InstallTimeoutTest, LateCompletionAfterTheCallReturnedTouchesNothingOfTheCall) {
    // Ends 1 ms after the limit and ignores the cancel, so it outlives the call.
    PlanOperation("AddPackageAsync", RunningUntil(600001, false));

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    // The call has returned, but the operation is still due to end at 600001 ms.
    EXPECT_EQ(standin::control::RunningOperations(), 1);

    // Let the clock pass the operation's end: its handler runs now, long after the call closed
    // its event, and must only set (and then close) its own handle.
    HANDLE other = CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    ASSERT_NE(other, nullptr);
    // Nobody sets this event, so the wait runs its full 10 ms and moves the clock from 600000 to
    // 600010, past the operation's end.
    EXPECT_EQ(WaitForSingleObject(other, 10), WAIT_TIMEOUT);
    CloseHandle(other);
    // Lets the late handler finish before the counts below are read.
    standin::control::WaitForIdle();

    EXPECT_EQ(standin::control::RunningOperations(), 0);
    ExpectNothingLeftBehind();
}

// The operation would finish at 1000 ms and would obey a cancel, but a failed wait is no timeout:
// no cancel is sent, the clock stays at 0, and the results are refused because the operation is
// still running.
TEST_F(InstallTimeoutTest, FailedWaitCancelsNothingAndCollectsAtOnce) {
    PlanOperation("AddPackageAsync", RunningUntil(1000, true));
    standin::control::FailWait();

    EXPECT_EQ(Install(kPackageUri), KELVO_FAILURE);
    EXPECT_EQ(errorCode, 0x8000000Eu);
    EXPECT_TRUE(CallsOf("IAsyncInfo.Cancel").empty());
    EXPECT_EQ(standin::control::NowMs(), 0u);
}

}  // namespace
}  // namespace kelvo::testing

// The two-step requests (stage then provision; deprovision then remove for all users): what the
// second step's outcome leaves of the first one's, a second step that cannot start, a
// missing view for the second step, and a first step that ends after its wait gave up.
#include <ostream>
#include <string>
#include <vector>

#include "behaviour/deploy_test_support.h"
#include "support/wine.h"

namespace kelvo::testing {
namespace {

using standin::control::CallsOf;
using standin::control::OperationPlan;
using standin::control::Outcome;
using standin::control::PlanOperation;

struct TwoStepRequest {
    std::string name;
    std::string firstPlan;  // plan names of the two operations
    std::string secondPlan;
    std::string firstCall;  // their names in the call log
    std::string secondCall;
    GUID secondView;
    kelvoResult (*call)(std::uint32_t* errorCode, kelvoChar** errorText);
};

kelvoResult InstallForAllUsers(std::uint32_t* errorCode, kelvoChar** errorText) {
    return kelvoInstallPackageForAllUsers(u"file:///opt/packages/app.msix", nullptr, errorCode,
                                          errorText, u"App_8wekyb3d8bbwe", 1);
}

kelvoResult UninstallForAllUsers(std::uint32_t* errorCode, kelvoChar** errorText) {
    return kelvoUninstallPackageForAllUsers(u"App_1.0.0.0_neutral__8wekyb3d8bbwe", errorCode,
                                            errorText, u"App_8wekyb3d8bbwe");
}

const TwoStepRequest kRequests[] = {
    {"InstallForAllUsers", "StagePackageAsync", "ProvisionPackageForAllUsersAsync",
     "IPackageManager.StagePackageAsync", "IPackageManager6.ProvisionPackageForAllUsersAsync",
     kPackageManager6Iid, InstallForAllUsers},
    {"UninstallForAllUsers", "DeprovisionPackageForAllUsersAsync", "RemovePackageWithOptionsAsync",
     "IPackageManager8.DeprovisionPackageForAllUsersAsync",
     "IPackageManager2.RemovePackageWithOptionsAsync", kPackageManager2Iid, UninstallForAllUsers},
};

void PrintTo(const TwoStepRequest& request, std::ostream* out) {
    *out << request.name;
}

std::string NameOf(const ::testing::TestParamInfo<TwoStepRequest>& info) {
    return info.param.name;
}

class TwoStepTest : public DeploymentRequestTest,
                    public ::testing::WithParamInterface<TwoStepRequest> {
protected:
    kelvoResult Call() {
        ResetOutputs();
        return GetParam().call(&errorCode, &errorText);
    }
    void PlanSteps(const OperationPlan& first, const OperationPlan& second) {
        PlanOperation(GetParam().firstPlan, first);
        PlanOperation(GetParam().secondPlan, second);
    }
};

constexpr std::uint32_t kFirstCode = 0x80073CF9;
constexpr std::uint32_t kSecondCode = 0x80073D02;

struct CarryOver {
    std::string name;
    OperationPlan first;
    OperationPlan second;
    kelvoResult result;
    std::uint32_t errorCode;
    std::string errorText;  // "<null>" for none
};

std::vector<CarryOver> CarryOvers() {
    const OperationPlan completed = Plan(Outcome::Complete);
    const OperationPlan canceled = Plan(Outcome::Cancel);
    const OperationPlan firstFails = Failing(kFirstCode, u"first step's words");
    const OperationPlan secondFails = Failing(kSecondCode, u"second step's words");
    return {
        {"both complete", completed, completed, KELVO_SUCCESS, 0, "<null>"},
        {"first failed, second completes", firstFails, completed, KELVO_SUCCESS, kFirstCode,
         "first step's words"},
        {"both fail", firstFails, secondFails, KELVO_PACKAGES_IN_USE, kSecondCode,
         "second step's words"},
        {"first failed, second canceled", firstFails, canceled, KELVO_CANCELED, kFirstCode, ""},
        {"first canceled, second completes", canceled, completed, KELVO_SUCCESS, 0, ""},
        {"first canceled, second fails", canceled, secondFails, KELVO_PACKAGES_IN_USE, kSecondCode,
         "second step's words"},
        {"first completes, second canceled", completed, canceled, KELVO_CANCELED, 0, ""},
    };
}

TEST_P(TwoStepTest, SecondStepOverwritesTheFirstOnlyWhereItWrites) {
    KELVO_SKIP_UNDER_WINE(
        "counts CreateEventExW and WaitForSingleObject calls, which are the host's own");
    for (const CarryOver& c : CarryOvers()) {
        SCOPED_TRACE(c.name);
        standin::control::ClearCalls();
        PlanSteps(c.first, c.second);

        EXPECT_EQ(Call(), c.result);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(U8(errorText), c.errorText);
        EXPECT_EQ(CallsOf(GetParam().firstCall).size(), 1u);
        EXPECT_EQ(CallsOf(GetParam().secondCall).size(), 1u);
        EXPECT_EQ(CallsOf("CreateEventExW").size(), 2u) << "one event per step";
        EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 2u);
        ExpectNothingLeftBehind();
    }
}

// A second step that cannot start leaves the request undone, whatever the first step said: never
// Success, and the first step's code and text stay for the caller.
TEST_P(TwoStepTest, SecondStepThatCannotStartIsAFailureOverTheFirstStepsReport) {
    KELVO_SKIP_UNDER_WINE("event creation is the host's own; the stand-in cannot fail it");
    const struct {
        std::string name;
        OperationPlan first;
        std::uint32_t errorCode;
        std::string errorText;
    } cases[] = {{"first completed", Plan(Outcome::Complete), 0, "<null>"},
                 {"first canceled", Plan(Outcome::Cancel), 0, ""},
                 {"first failed", Failing(kFirstCode, u"first step's words"), kFirstCode,
                  "first step's words"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin::control::ClearCalls();
        PlanOperation(GetParam().firstPlan, c.first);
        standin::control::FailEventCreation(2);

        EXPECT_EQ(Call(), KELVO_FAILURE);
        EXPECT_EQ(errorCode, c.errorCode);
        EXPECT_EQ(U8(errorText), c.errorText);
        EXPECT_EQ(CallsOf(GetParam().firstCall).size(), 1u);
        EXPECT_TRUE(CallsOf(GetParam().secondCall).empty()) << "the second step started";
        ExpectNothingLeftBehind();
    }
}

TEST_P(TwoStepTest, MissingViewForTheSecondStepIsReportedAfterTheFirstStepRan) {
    KELVO_SKIP_UNDER_WINE(
        "counts WaitForSingleObject calls, which are the host's own; Wine 8 also has no system "
        "text for E_NOINTERFACE");
    // The first step fails, so the report must also replace (and free) the text it stored.
    PlanOperation(GetParam().firstPlan, Failing(kFirstCode, u"first step's words"));
    standin::control::WithdrawInterface(GetParam().secondView);

    EXPECT_EQ(Call(), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_NOINTERFACE));
    EXPECT_EQ(U8(errorText), "No such interface supported");
    EXPECT_EQ(CallsOf(GetParam().firstCall).size(), 1u);
    EXPECT_EQ(CallsOf("WaitForSingleObject").size(), 1u) << "the first step was waited for";
    EXPECT_TRUE(CallsOf(GetParam().secondCall).empty());
    ExpectNothingLeftBehind();
}

TEST_P(TwoStepTest, RefusedSecondStepReplacesTheFirstStepsReport) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    PlanOperation(GetParam().firstPlan, Failing(kFirstCode, u"first step's words"));
    standin::control::FailCall(GetParam().secondCall, 1, E_ACCESSDENIED, u"second refused");

    EXPECT_EQ(Call(), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    EXPECT_EQ(U8(errorText), "second refused");
    ExpectNothingLeftBehind();
}

TEST_P(TwoStepTest, RefusedFirstStepEndsTheCallBeforeTheSecond) {
    KELVO_SKIP_UNDER_WINE(
        "Wine 8 keeps no error information (GetRestrictedErrorInfo answers E_NOTIMPL), so the "
        "platform's message never reaches the library");
    standin::control::FailCall(GetParam().firstCall, 1, E_ACCESSDENIED, u"first refused");

    EXPECT_EQ(Call(), KELVO_FAILURE);
    EXPECT_EQ(errorCode, static_cast<std::uint32_t>(E_ACCESSDENIED));
    EXPECT_EQ(U8(errorText), "first refused");
    EXPECT_TRUE(CallsOf(GetParam().secondCall).empty());
    ExpectNothingLeftBehind();
}

// On the virtual clock: the first step's wait gives up at 600000 ms, the step ends at 600001 ms
// while the second step is waited for, and the second step ends at 605000 ms.
TEST_P(TwoStepTest, LateFirstStepDoesNotEndTheSecondStepsWait) {
    KELVO_SKIP_UNDER_WINE("needs the stand-in's virtual clock; waits are the host's own");
    standin::control::UseVirtualClock();
    OperationPlan lateFirst = CompletingAfter(600001);
    lateFirst.honourCancel = false;
    lateFirst.getResultsWhileStarted = true;  // collected as unfinished, without a refusal
    // Were the second wait ended by the first step's completion, the second step would be
    // collected unfinished, and its results refused.
    PlanSteps(lateFirst, CompletingAfter(5000));

    EXPECT_EQ(Call(), KELVO_SUCCESS);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(U8(errorText), "") << "the first step's empty text stays";
    EXPECT_EQ(CallsOf("IAsyncInfo.Cancel").size(), 1u);
    EXPECT_EQ(standin::control::NowMs(), 605000u);
    standin::control::WaitForIdle();
    EXPECT_EQ(standin::control::RunningOperations(), 0);
    ExpectNothingLeftBehind();
}

// The first step is abandoned unfinished after its wait: the second step still runs.
TEST_P(TwoStepTest, FirstStepThatTimedOutIsFollowedByTheSecond) {
    KELVO_SKIP_UNDER_WINE("needs the stand-in's virtual clock; waits are the host's own");
    standin::control::UseVirtualClock();
    OperationPlan never = Plan(Outcome::Never);  // canceled when the wait gives up
    PlanSteps(never, Plan(Outcome::Complete));

    EXPECT_EQ(Call(), KELVO_SUCCESS);
    EXPECT_EQ(errorCode, 0u);
    EXPECT_EQ(U8(errorText), "");
    EXPECT_EQ(CallsOf(GetParam().secondCall).size(), 1u);
    EXPECT_EQ(standin::control::NowMs(), 600000u);
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Requests, TwoStepTest, ::testing::ValuesIn(kRequests), NameOf);

}  // namespace
}  // namespace kelvo::testing

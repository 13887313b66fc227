// Every platform call of every path of the twelve functions, failed one at a time: the caller
// sees what the function's rules say for a failure of that kind at that place, and nothing of
// the call stays alive, not even once a late completion has come.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "reliability/scenarios.h"
#include "reliability/step_model.h"
#include "support/platform_test.h"

namespace kelvo::reliability {
namespace {

using standin::control::CallRecord;

std::vector<std::string> OperationsOf(const std::vector<CallRecord>& calls) {
    std::vector<std::string> operations;
    for (const CallRecord& call : calls) operations.push_back(call.operation);
    return operations;
}

std::string Describe(const CallRecord& call) {
    std::string text = call.operation;
    for (const std::string& argument : call.arguments) text += " [" + argument.substr(0, 80) + "]";
    return text;
}

class FaultSweep : public testing::PlatformTest, public ::testing::WithParamInterface<std::string> {
protected:
    // Runs the scenario on a fresh platform, failing the call at `faultAt` (0: none); returns
    // what the caller saw and the calls the platform saw during the call.
    static Outputs Run(const Scenario& scenario, std::size_t faultAt,
                       std::vector<CallRecord>& calls) {
        standin::control::Reset();
        standin::control::UseVirtualClock();
        if (scenario.arrange) scenario.arrange();
        standin::control::ClearCalls();
        if (faultAt > 0)
            standin::control::FailCallOverall(static_cast<int>(faultAt), kInjectedError,
                                              InjectedMessage(faultAt));
        const Outputs seen = scenario.act();
        calls = standin::control::Calls();
        return seen;
    }

    // Lets every operation that the call left running come to its end, then checks that
    // nothing of the call is left: no handle, string, object or running operation.
    void ExpectNothingLeftAfterLateCompletions(const std::string& context) {
        HANDLE later =
            CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
        ASSERT_NE(later, nullptr) << context;
        EXPECT_EQ(WaitForSingleObject(later, kDrainMs), WAIT_TIMEOUT) << context;
        CloseHandle(later);
        standin::control::WaitForIdle();
        EXPECT_EQ(standin::control::OpenHandles(), 0) << context;
        EXPECT_EQ(standin::control::LiveStrings(), 0) << context;
        EXPECT_EQ(standin::control::LiveObjects(), 0) << context;
        EXPECT_EQ(standin::control::RunningOperations(), 0) << context;
    }
};

TEST_P(FaultSweep, EveryFailedCallIsReportedAsTheRulesSayAndLeavesNothingBehind) {
    const std::vector<Scenario> scenarios = ScenariosOf(GetParam());
    ASSERT_FALSE(scenarios.empty());
    std::size_t faultPoints = 0;
    for (const Scenario& scenario : scenarios) {
        const std::string name = scenario.function + " (" + scenario.name + ")";
        FaultPoint clean;
        EXPECT_EQ(Run(scenario, 0, clean.sequence), scenario.expect(clean)) << name;
        ExpectNothingLeftAfterLateCompletions(name);

        // The sweep relies on a scenario making the same calls every time.
        std::vector<CallRecord> again;
        Run(scenario, 0, again);
        ExpectNothingLeftAfterLateCompletions(name);
        ASSERT_EQ(OperationsOf(again), OperationsOf(clean.sequence)) << name;

        for (std::size_t k = 1; k <= clean.sequence.size(); ++k) {
            const FaultPoint fault{k, clean.sequence};
            const std::string context = name + ", failing call " + std::to_string(k) + ": " +
                                        Describe(clean.sequence[k - 1]);
            std::vector<CallRecord> calls;
            const Outputs seen = Run(scenario, k, calls);
            ASSERT_GE(calls.size(), k) << context << ": the failed call was not made";
            EXPECT_EQ(calls[k - 1].operation, clean.sequence[k - 1].operation) << context;
            EXPECT_EQ(seen, scenario.expect(fault)) << context;
            ExpectNothingLeftAfterLateCompletions(context);
        }
        faultPoints += clean.sequence.size();
    }
    std::cout << "[ fault points ] " << GetParam() << ": " << faultPoints << " in "
              << scenarios.size() << " scenarios\n";
}

INSTANTIATE_TEST_SUITE_P(TwelveFunctions, FaultSweep, ::testing::ValuesIn(FunctionNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

}  // namespace
}  // namespace kelvo::reliability

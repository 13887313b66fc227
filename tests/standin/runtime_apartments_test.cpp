/*
 * Checks the answers of the apartment calls when they follow one another on one thread. Each
 * sequence is a list of steps, pairing a call with its expected result, and runs on a thread of
 * its own because an apartment belongs to a thread. The answers are collected there and compared
 * after the join. The other tests look at the call log and at a planned fault.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <platform_sdk.h>

#include "runtime/runtime.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

// One call of a sequence; uninitialising calls answer nothing and are not checked.
struct Step {
    std::function<HRESULT()> call;
    HRESULT expected;
};

// Captures the type by value, because the step runs later on another thread, when this parameter
// is gone.
Step Ro(RO_INIT_TYPE type, HRESULT expected) {
    return {[type] { return RoInitialize(type); }, expected};
}
// CoInitialize asks for a single-threaded apartment, so it agrees with RO_INIT_SINGLETHREADED and
// clashes with a multithreaded start.
Step Co(HRESULT expected) {
    return {[] { return CoInitialize(nullptr); }, expected};
}
Step CoEx(DWORD coInit, HRESULT expected) {
    return {[coInit] { return CoInitializeEx(nullptr, coInit); }, expected};
}
Step RoUninit() {
    return {[] {
                RoUninitialize();
                return S_OK;
            },
            S_OK};
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

class RuntimeApartments : public ::testing::Test {
protected:
    void SetUp() override { standin::runtime::Reset(); }
    void TearDown() override { standin::runtime::Reset(); }
};

TEST_F(RuntimeApartments, EachThreadGetsThePlatformsAnswers) {
    // S_OK starts the apartment, S_FALSE joins one of the same kind, and another kind is refused.
    // Successful calls are counted: one start and one uninitialise free the thread for the other
    // kind, while two starts and one uninitialise leave a count of one, so the other kind is still
    // refused.
    const Sequence sequences[] = {
        {"same kind again", {Ro(RO_INIT_MULTITHREADED, S_OK), Ro(RO_INIT_MULTITHREADED, S_FALSE)}},
        {"other kind",
         {Ro(RO_INIT_MULTITHREADED, S_OK), Ro(RO_INIT_SINGLETHREADED, RPC_E_CHANGED_MODE)}},
        {"single-threaded after CoInitialize", {Co(S_OK), Ro(RO_INIT_SINGLETHREADED, S_FALSE)}},
        {"multithreaded after CoInitialize",
         {Co(S_OK), Ro(RO_INIT_MULTITHREADED, RPC_E_CHANGED_MODE)}},
        {"CoInitialize after a multithreaded CoInitializeEx",
         {CoEx(COINIT_MULTITHREADED, S_OK), Co(RPC_E_CHANGED_MODE)}},
        {"apartment-threaded after single-threaded",
         {Ro(RO_INIT_SINGLETHREADED, S_OK), CoEx(COINIT_APARTMENTTHREADED, S_FALSE)}},
        {"balanced uninitialise frees the thread",
         {Ro(RO_INIT_SINGLETHREADED, S_OK), RoUninit(), Ro(RO_INIT_MULTITHREADED, S_OK)}},
        {"an S_FALSE must be balanced as well",
         {Ro(RO_INIT_MULTITHREADED, S_OK), Ro(RO_INIT_MULTITHREADED, S_FALSE), RoUninit(),
          Ro(RO_INIT_SINGLETHREADED, RPC_E_CHANGED_MODE)}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        std::vector<HRESULT> answers;
        // Joined at once, so answers is complete, with one entry per step, before it is read.
        std::thread([&] {
            for (const Step& step : sequence.steps) answers.push_back(step.call());
        }).join();
        for (std::size_t i = 0; i < sequence.steps.size(); ++i)
            EXPECT_EQ(answers[i], sequence.steps[i].expected) << "step " << i;
    }
}

TEST_F(RuntimeApartments, CallsAreLoggedWithTheirInitType) {
    std::thread([] {
        RoInitialize(RO_INIT_MULTITHREADED);
        RoUninitialize();
        CoInitialize(nullptr);
        CoUninitialize();
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CoUninitialize();
    }).join();
    // Uninitialising calls are logged too and take the entries 1, 3 and 5. The argument is the
    // number of the enum value, 1 for multithreaded and 2 for apartment-threaded; for CoInitialize
    // it is the null pointer passed in.
    const std::vector<control::CallRecord> calls = control::Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].operation, "RoInitialize");
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"1"});
    EXPECT_EQ(calls[1].operation, "RoUninitialize");
    EXPECT_EQ(calls[2].operation, "CoInitialize");
    EXPECT_EQ(calls[2].arguments, std::vector<std::string>{"null"});
    EXPECT_EQ(calls[4].operation, "CoInitializeEx");
    EXPECT_EQ(calls[4].arguments, std::vector<std::string>{"2"});
}

TEST_F(RuntimeApartments, PlannedFaultLeavesTheThreadUninitialised) {
    control::FailCall("RoInitialize", 1, E_OUTOFMEMORY, u"");
    std::vector<HRESULT> answers;
    std::thread([&] {
        answers.push_back(RoInitialize(RO_INIT_MULTITHREADED));
        // Asks for the other kind on purpose: had the failed call left an apartment behind, the
        // answer would be RPC_E_CHANGED_MODE instead of S_OK.
        answers.push_back(RoInitialize(RO_INIT_SINGLETHREADED));
    }).join();
    EXPECT_EQ(answers, (std::vector<HRESULT>{E_OUTOFMEMORY, S_OK}));
}

}  // namespace

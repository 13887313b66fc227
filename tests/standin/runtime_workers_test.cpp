#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "runtime/workers.h"

namespace {

TEST(RuntimeWorkers, LastStepRunsOnceTheTaskIsTornDownAndBeforeItCountsAsDone) {
    std::atomic<bool> taskStateReleased{false};
    std::atomic<bool> releasedBeforeStep{false};
    std::atomic<bool> stepRan{false};
    std::shared_ptr<int> taskState(new int(0), [&taskStateReleased](int* state) {
        delete state;
        taskStateReleased = true;
    });
    standin::Post([&, taskState = std::move(taskState)] {
        standin::RunLast([&] {
            releasedBeforeStep = taskStateReleased.load();
            stepRan = true;
        });
    });
    standin::WaitForIdle();
    EXPECT_TRUE(stepRan);
    EXPECT_TRUE(releasedBeforeStep);
}

TEST(RuntimeWorkers, LastStepOffAWorkerRunsAtOnce) {
    bool ran = false;
    standin::RunLast([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

// A worker stuck in a read that never ends (a FIFO nobody writes, say) does not hold the
// process at exit. The alarm turns a hang into a failure.
TEST(RuntimeWorkersDeathTest, ExitDoesNotWaitForAWorkerStuckInARead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            alarm(30);
            int ends[2];
            if (pipe(ends) != 0) std::_Exit(2);
            std::atomic<bool> reading{false};
            standin::Post([&reading, readEnd = ends[0]] {
                reading = true;
                char byte = 0;
                static_cast<void>(read(readEnd, &byte, 1));  // the write end stays open
            });
            while (!reading) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

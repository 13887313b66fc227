/*
 * Checks the clock that timed waits and scheduled tasks share. On the virtual clock time stands
 * still while work is under way and then jumps to the next deadline or scheduled task, so long
 * timeouts can be checked to the exact millisecond. A reset returns to real time, so the fixture
 * turns the virtual clock on after it and lets the workers finish before the final reset. One test
 * at the end uses real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <platform_sdk.h>

#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "standin/control.h"

namespace {

namespace clock = standin::clock;
namespace control = standin::control;

constexpr DWORD kTenMinutes = 600000;

// An event that closes with the test.
class Event {
public:
    // Created unsignalled and with manual reset: once set, the event stays set, so a second wait
    // on it succeeds at once.
    Event()
        : handle_(CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS)) {}
    // A copy would close the same handle a second time.
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { CloseHandle(handle_); }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

class RuntimeVirtualClock : public ::testing::Test {
protected:
    void SetUp() override {
        standin::runtime::Reset();
        control::UseVirtualClock();
    }
    void TearDown() override {
        standin::WaitForIdle();
        standin::runtime::Reset();
    }
};

TEST_F(RuntimeVirtualClock, TenMinuteTimeoutPassesOnTheVirtualClock) {
    ASSERT_TRUE(clock::IsVirtual());
    Event event;
    const std::uint64_t start = control::NowMs();
    // Nobody sets the event, so the wait can end only by its deadline.
    EXPECT_EQ(WaitForSingleObject(event.get(), kTenMinutes), WAIT_TIMEOUT);
    EXPECT_EQ(control::NowMs() - start, kTenMinutes);
}

// When the event is set, what the ten-minute wait answers, and where the clock stands after that
// wait.
struct Completion {
    std::uint64_t atMs;
    DWORD expected;
    std::uint64_t endsAtMs;
};

TEST_F(RuntimeVirtualClock, CompletionRacesTheDeadlineByItsTime) {
    // Set at 599999, the event wins and the clock stops there. Set at 600001, the wait ends at
    // 600000 with a timeout, and the second wait moves the clock on to 600001.
    const Completion cases[] = {
        {kTenMinutes - 1, WAIT_OBJECT_0, kTenMinutes - 1},
        {kTenMinutes + 1, WAIT_TIMEOUT, kTenMinutes},
    };
    for (const Completion& c : cases) {
        SCOPED_TRACE(c.atMs);
        // Each case needs a clock that starts again at 0, since the expected times are absolute.
        standin::runtime::Reset();
        control::UseVirtualClock();
        Event event;
        HANDLE handle = event.get();
        clock::Schedule(c.atMs, [handle] { SetEvent(handle); });
        EXPECT_EQ(WaitForSingleObject(handle, kTenMinutes), c.expected);
        EXPECT_EQ(control::NowMs(), c.endsAtMs);
        // A late completion still comes when waited for.
        EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(control::NowMs(), c.atMs);
    }
}

TEST_F(RuntimeVirtualClock, ScheduledTasksRunInTimeOrderOnWorkers) {
    std::mutex mutex;
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = false;
    for (int delay : {30, 10, 20, 10}) {
        // The delay is copied because the loop variable is gone by the time the task runs; the
        // rest is shared by reference and guarded by the mutex.
        clock::Schedule(static_cast<std::uint64_t>(delay), [&, delay] {
            std::lock_guard lock(mutex);
            order.push_back(delay);
            onCaller = onCaller || std::this_thread::get_id() == caller;
        });
    }
    Event never;
    // The wait lasts beyond the latest delay of 30, so the clock passes each task on its way to
    // 100.
    EXPECT_EQ(WaitForSingleObject(never.get(), 100), WAIT_TIMEOUT);
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{10, 10, 20, 30}));
    EXPECT_FALSE(onCaller);
}

TEST_F(RuntimeVirtualClock, TimeDoesNotOvertakeWorkAlreadyUnderWay) {
    Event event;
    HANDLE handle = event.get();
    standin::Post([handle] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // slow, real work
        SetEvent(handle);
    });
    // If the clock jumped to the deadline while the posted work was still sleeping, this would be
    // a timeout at 1000 instead of success at 0.
    EXPECT_EQ(WaitForSingleObject(handle, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(control::NowMs(), 0u);
}

TEST_F(RuntimeVirtualClock, AnotherThreadsDeadlineMovesTimeForAll) {
    // This thread waits without a deadline, so only the other thread's timeout moves time on.
    Event first;
    Event second;
    HANDLE firstHandle = first.get();
    HANDLE secondHandle = second.get();
    DWORD otherAnswer = 0;
    std::thread other([&] {
        otherAnswer = WaitForSingleObject(firstHandle, 1000);
        SetEvent(secondHandle);
    });
    EXPECT_EQ(WaitForSingleObject(secondHandle, INFINITE), WAIT_OBJECT_0);
    // The join comes first because the other thread writes otherAnswer.
    other.join();
    EXPECT_EQ(otherAnswer, WAIT_TIMEOUT);
    EXPECT_EQ(control::NowMs(), 1000u);
}

// A worker's wait counts as a waiter like any other: its deadline, the earlier one, is reached
// first although this thread waits ten minutes. (Scheduled, so that it starts once this thread
// is already waiting.)
TEST_F(RuntimeVirtualClock, WorkerBlockedInAWaitDoesNotHoldTimeBack) {
    Event inner;
    Event done;
    HANDLE innerHandle = inner.get();
    HANDLE doneHandle = done.get();
    DWORD innerAnswer = 0;
    // Starts at 10 and waits 250, so its timeout falls at 260, long before the ten minutes of the
    // outer wait.
    clock::Schedule(10, [&innerAnswer, innerHandle, doneHandle] {
        innerAnswer = WaitForSingleObject(innerHandle, 250);
        SetEvent(doneHandle);
    });
    EXPECT_EQ(WaitForSingleObject(doneHandle, kTenMinutes), WAIT_OBJECT_0);
    // The event is set from inside the task, so the task may still be finishing when the wait
    // above returns.
    standin::WaitForIdle();
    EXPECT_EQ(innerAnswer, WAIT_TIMEOUT);
    EXPECT_EQ(control::NowMs(), 260u);
}

TEST_F(RuntimeVirtualClock, ResetDropsScheduledTasksAndReturnsToRealTime) {
    bool ran = false;
    clock::Schedule(50, [&ran] { ran = true; });
    standin::runtime::Reset();
    EXPECT_FALSE(clock::IsVirtual());
    control::UseVirtualClock();
    Event never;
    // Goes past 50, the time at which a task that survived the reset would have run.
    EXPECT_EQ(WaitForSingleObject(never.get(), 100), WAIT_TIMEOUT);
    standin::WaitForIdle();
    EXPECT_FALSE(ran);
}

TEST(RuntimeRealClock, ScheduledTaskRunsOnTheTimer) {
    standin::runtime::Reset();
    Event event;
    HANDLE handle = event.get();
    clock::Schedule(5, [handle] { SetEvent(handle); });
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    // Real time may run past the delay before the waiting thread wakes, so only the lower bound is
    // checked.
    EXPECT_GE(control::NowMs(), 5u);
}

}  // namespace

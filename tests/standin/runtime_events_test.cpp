/*
 * Checks event handles against the platform's rules: manual and automatic reset, waits in real
 * time, closed and duplicated handles, and failures planned through the control interface. Each
 * test starts from a reset runtime, and the fixture compares the number of open handles before and
 * after, so a test has to close each handle it opens, also where an operation is meant to fail.
 */
#include <gtest/gtest.h>

#include <platform_sdk.h>

#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "standin/control.h"

namespace {

namespace control = standin::control;

class RuntimeEvents : public ::testing::Test {
protected:
    void SetUp() override {
        standin::runtime::Reset();
        // Counted after Reset, so that it is the starting point for this test alone.
        handlesBefore_ = control::OpenHandles();
    }
    void TearDown() override {
        // Work posted to a worker may still be running when the test body ends, so it has to
        // finish before the handles are counted, and the count has to come before Reset.
        standin::WaitForIdle();
        EXPECT_EQ(control::OpenHandles(), handlesBefore_) << "handles left open";
        standin::runtime::Reset();
    }

    static HANDLE NewEvent(DWORD flags) {
        HANDLE event = CreateEventExW(nullptr, nullptr, flags, EVENT_ALL_ACCESS);
        // ASSERT needs a function that returns void, so a failed creation is only recorded here
        // and the null handle goes back to the caller.
        EXPECT_NE(event, nullptr);
        return event;
    }

private:
    long handlesBefore_ = 0;
};

TEST_F(RuntimeEvents, ManualResetStaysSignaledUntilReset) {
    HANDLE event = NewEvent(CREATE_EVENT_MANUAL_RESET);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // A wait does not use up a manual-reset signal, so even the wait without a limit returns at
    // once. If the wait before had cleared it, this one would hang.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(RuntimeEvents, AutoResetGivesEachSignalToOneWait) {
    // Without CREATE_EVENT_MANUAL_RESET the event resets itself: the first wait takes the initial
    // signal and the second finds none.
    HANDLE event = NewEvent(CREATE_EVENT_INITIAL_SET);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(event);
    SetEvent(event);  // signals do not add up
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST_F(RuntimeEvents, RealWaitTimesOutOrWakesOnASetFromAWorker) {
    HANDLE event = NewEvent(CREATE_EVENT_MANUAL_RESET);
    EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
    // The worker may set the event before or after the wait begins. Either way the wait ends,
    // since the signal stays.
    standin::Post([event] { SetEvent(event); });
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    CloseHandle(event);
}

TEST_F(RuntimeEvents, ClosedHandleNamesNoLaterEvent) {
    HANDLE closed = NewEvent(CREATE_EVENT_MANUAL_RESET);
    ASSERT_TRUE(CloseHandle(closed));
    // Enough turns for the closed handle's slot in the table to come round again.
    for (int turn = 0; turn < 256; ++turn) {
        HANDLE later = NewEvent(CREATE_EVENT_MANUAL_RESET);
        ASSERT_NE(later, closed);
        // Cleared on each turn, so that an error left by an earlier turn cannot pass for this
        // one's.
        SetLastError(0);
        ASSERT_FALSE(SetEvent(closed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        ASSERT_EQ(WaitForSingleObject(later, 0), WAIT_TIMEOUT) << "a late set reached a new event";
        CloseHandle(later);
    }
    // A closed handle fails at once instead of timing out, and a second close is refused like a
    // null handle.
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(RuntimeEvents, DuplicateKeepsTheEventAliveAfterTheOriginalCloses) {
    const long before = control::OpenHandles();
    HANDLE original = NewEvent(CREATE_EVENT_MANUAL_RESET);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &duplicate, 0,
                                0, DUPLICATE_SAME_ACCESS));
    EXPECT_NE(duplicate, original);
    // Each handle counts, not each event: two handles to one event make before + 2, and closing
    // them brings it to before + 1 and then before.
    EXPECT_EQ(control::OpenHandles(), before + 2);

    SetEvent(original);
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0) << "not the same event";
    // Clears the signal through the second handle, so the wait at the end can succeed only by the
    // set made after the original was closed.
    ResetEvent(duplicate);
    ASSERT_TRUE(CloseHandle(original));
    EXPECT_EQ(control::OpenHandles(), before + 1);
    EXPECT_TRUE(SetEvent(duplicate));
    EXPECT_EQ(WaitForSingleObject(duplicate, 0), WAIT_OBJECT_0);
    CloseHandle(duplicate);
    EXPECT_EQ(control::OpenHandles(), before);
}

TEST_F(RuntimeEvents, DuplicateCanCloseItsSource) {
    HANDLE source = NewEvent(0);
    HANDLE duplicate = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &duplicate, 0, 0,
                                DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
    // The duplication has already closed the source, so this close must fail, and closing the
    // duplicate alone brings the count back to where TearDown expects it.
    EXPECT_FALSE(CloseHandle(source));
    EXPECT_TRUE(CloseHandle(duplicate));
}

TEST_F(RuntimeEvents, PlannedFaultsFailCreationWaitAndDuplication) {
    // The plan hits one creation only: the next one, through NewEvent, succeeds.
    control::FailEventCreation();
    SetLastError(0);
    EXPECT_EQ(CreateEventExW(nullptr, nullptr, 0, EVENT_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);

    HANDLE event = NewEvent(CREATE_EVENT_INITIAL_SET | CREATE_EVENT_MANUAL_RESET);
    // Counts from here, so of the three waits the second fails. The event is set and manual-reset,
    // so the others succeed, and the failed wait does not disturb the signal.
    control::FailWait(2);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    control::FailCall("DuplicateHandle", 1, E_ACCESSDENIED, u"");
    HANDLE duplicate = nullptr;
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, 0,
                                 DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(duplicate, nullptr);
    // E_ACCESSDENIED is 0x80070005; its low 16 bits, 5, are the Win32 code that the caller reads.
    EXPECT_EQ(GetLastError(), 5u);

    // Kernel routines answer through GetLastError and leave no error information.
    IRestrictedErrorInfo* info = nullptr;
    EXPECT_EQ(GetRestrictedErrorInfo(&info), S_FALSE);
    CloseHandle(event);

    const std::vector<control::CallRecord> waits = control::CallsOf("WaitForSingleObject");
    // The failed wait is in the log too: three waits were made and three are recorded.
    ASSERT_EQ(waits.size(), 3u);
    EXPECT_EQ(waits[0].arguments.at(1), "0");
}

}  // namespace

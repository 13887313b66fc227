/*
 * Runs a timer thread beside a blocking call; the destructor sets callEnded_ under the mutex,
 * wakes the thread and joins it.
 */
#include "blocking_note.h"

#include <utility>

namespace kelvo::tool {

BlockingNote::BlockingNote(std::string line, Show show, std::chrono::milliseconds delay) {
    if (!show) return;
    waiter_ = std::thread([this, line = std::move(line), show = std::move(show), delay] {
        std::unique_lock lock(mutex_);
        // The flag is tested before waiting, so a call that ended before this thread took the lock
        // still stays silent.
        if (ended_.wait_for(lock, delay, [this] { return callEnded_; })) return;
        show(line);
    });
}

BlockingNote::~BlockingNote() {
    if (!waiter_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        callEnded_ = true;
    }
    ended_.notify_one();
    waiter_.join();
}

}  // namespace kelvo::tool

// One thread's wake-up: Release lets its next (or current) Acquire return once, so that a
// notifier wakes exactly the thread it means and no other waits on the same condition.
#pragma once

#include <condition_variable>
#include <mutex>

namespace standin {

class WakeSignal {
public:
    void Release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_changed_.notify_one();  // after the lock, so the woken thread finds it free
    }

    void Acquire() {
        std::unique_lock lock(mutex_);
        released_changed_.wait(lock, [this] { return released_; });
        released_ = false;
    }

    // False when `deadline` came first.
    template <class TimePoint>
    bool AcquireUntil(TimePoint deadline) {
        std::unique_lock lock(mutex_);
        if (!released_changed_.wait_until(lock, deadline, [this] { return released_; }))
            return false;
        released_ = false;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_changed_;
    bool released_ = false;
};

}  // namespace standin

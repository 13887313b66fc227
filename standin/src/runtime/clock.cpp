// The one clock. Times are milliseconds on the clock's own scale (0 at a reset). In real mode
// a timer thread posts scheduled tasks when they are due and waits are condition-variable
// waits with a real deadline. In virtual mode time stands still until every waiter has seen
// the current state and the workers are quiet; then the waiter that notices moves time on to
// the earliest deadline of any waiter or the earliest scheduled task, whichever comes first,
// and posts what is due. A wait ends with a timeout only once its deadline has been reached
// with the workers quiet, so a task due at or before the deadline always runs first.
// Each waiter sleeps on its own condition variable and names the object it waits on: a
// notification for that object wakes its waiters only, and the workers going quiet wakes
// anyone only while time is virtual (where that lets time move on).
#include "runtime/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <platform_sdk.h>

#include "runtime/worker_state.h"
#include "runtime/workers.h"

namespace standin::clock {
namespace {

using Steady = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

struct Waiter {
    Waiter(const void* source, std::uint64_t deadline) : source(source), deadline(deadline) {}

    const void* const source;  // what its condition looks at
    std::uint64_t deadline;
    bool stale = false;  // the state changed since this waiter last evaluated its condition
    std::condition_variable woken;
};

// Scheduled tasks by (due time, order of scheduling).
using TaskQueue = std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>>;

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kNever - b ? kNever : a + b;
}

class Clock {
public:
    std::uint64_t Now() {
        std::lock_guard lock(mutex_);
        return NowLocked();
    }

    void Schedule(std::uint64_t delayMs, std::function<void()> task) {
        std::unique_lock lock(mutex_);
        if (shuttingDown_) return;
        const std::uint64_t due = SaturatingAdd(NowLocked(), delayMs);
        if (due <= NowLocked()) {
            Post(std::move(task));
            return;
        }
        tasks_.emplace(std::make_pair(due, nextOrder_++), std::move(task));
        if (virtual_) {
            WakeAll();  // a waiter with nothing to move towards now has something
        } else {
            StartTimer();
            timerWake_.notify_one();
        }
    }

    bool WaitUntil(const void* source, const std::function<bool()>& ready,
                   std::uint32_t timeoutMs) {
        std::unique_lock lock(mutex_);
        bool met = ready();
        if (met || timeoutMs == 0 || shuttingDown_) return met;
        const std::uint64_t deadline =
            timeoutMs == INFINITE ? kNever : SaturatingAdd(NowLocked(), timeoutMs);
        const WaitRegistration registration(*this, source, deadline);
        const auto self = registration.self;
        for (;;) {
            if (virtual_) {
                const bool quiet = !workers::Busy() && !OthersStale(self);
                if (quiet && NowLocked() >= self->deadline) break;
                if (!quiet || !Advance()) self->woken.wait(lock);
            } else if (self->deadline == kNever) {
                self->woken.wait(lock);
            } else {
                if (NowLocked() >= self->deadline) break;
                self->woken.wait_until(lock, RealTime(self->deadline));
            }
            met = ready();
            self->stale = false;
            if (met || shuttingDown_) break;
        }
        return met;
    }

    void Notify(const void* source) {
        std::lock_guard lock(mutex_);
        for (Waiter& waiter : waiters_) {
            if (waiter.source != source) continue;
            waiter.stale = true;
            waiter.woken.notify_one();
        }
    }

    void WorkersQuiet() {
        if (!virtualMirror_.load()) return;  // only virtual time waits for the workers
        std::lock_guard lock(mutex_);
        MarkAllStale();
        WakeAll();
    }

    void UseVirtual() {
        std::lock_guard lock(mutex_);
        if (virtual_) return;
        // Virtual time starts at 0; what was pending keeps its remaining time.
        Rebase(NowLocked());
        SetVirtual(true);
        virtualNow_ = 0;
        PostDue();
        MarkAllStale();
        WakeAll();
        timerWake_.notify_one();
    }

    void UseReal() {
        std::lock_guard lock(mutex_);
        if (!virtual_) return;
        epoch_ = Steady::now() - Milliseconds(virtualNow_);
        SetVirtual(false);
        if (!tasks_.empty()) StartTimer();
        MarkAllStale();
        WakeAll();
        timerWake_.notify_one();
    }

    bool IsVirtual() {
        std::lock_guard lock(mutex_);
        return virtual_;
    }

    void Reset() {
        TaskQueue dropped;  // released after the lock: a task may hold objects that notify
        {
            std::lock_guard lock(mutex_);
            Rebase(NowLocked());
            dropped.swap(tasks_);
            SetVirtual(false);
            virtualNow_ = 0;
            epoch_ = Steady::now();
            MarkAllStale();
            WakeAll();
            timerWake_.notify_one();
        }
    }

    void Shutdown() noexcept {
        TaskQueue dropped;
        std::thread timer;
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
            dropped.swap(tasks_);
            timer.swap(timer_);
            WakeAll();
            timerWake_.notify_one();
        }
        if (timer.joinable()) timer.join();
    }

private:
    // A waiter in the list for the time of its wait, under the clock's lock. A worker parks
    // meanwhile, so that the others need not wait for it to go quiet.
    struct WaitRegistration {
        WaitRegistration(Clock& clock, const void* source, std::uint64_t deadline)
            : clock(clock),
              self(clock.waiters_.emplace(clock.waiters_.end(), source, deadline)),
              parked(workers::Park()) {
            if (clock.virtual_) clock.WakeAll();  // the workers may have gone quiet with this one
        }
        WaitRegistration(const WaitRegistration&) = delete;
        WaitRegistration& operator=(const WaitRegistration&) = delete;
        ~WaitRegistration() {
            clock.waiters_.erase(self);
            if (parked) workers::Unpark();
            if (clock.virtual_) clock.WakeAll();  // the others may have waited for this one
        }

        Clock& clock;
        const std::list<Waiter>::iterator self;
        const bool parked;
    };

    std::uint64_t NowLocked() const {
        if (virtual_) return virtualNow_;
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<Milliseconds>(Steady::now() - epoch_).count());
    }

    // Far deadlines are cut to decades, which the steady clock's range holds.
    Steady::time_point RealTime(std::uint64_t ms) const {
        constexpr std::uint64_t kLimit = 1'000'000'000'000;
        return epoch_ + Milliseconds(static_cast<Milliseconds::rep>(std::min(ms, kLimit)));
    }

    void MarkAllStale() {
        for (Waiter& waiter : waiters_) waiter.stale = true;
    }

    void WakeAll() {
        for (Waiter& waiter : waiters_) waiter.woken.notify_one();
    }

    void SetVirtual(bool on) {
        virtual_ = on;
        virtualMirror_.store(on);
    }

    bool OthersStale(std::list<Waiter>::const_iterator self) const {
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it)
            if (it != self && it->stale) return true;
        return false;
    }

    // Moves times on the old scale to a scale that starts at `origin`.
    void Rebase(std::uint64_t origin) {
        TaskQueue rebased;
        for (auto& [key, task] : tasks_)
            rebased.emplace(std::make_pair(key.first > origin ? key.first - origin : 0, key.second),
                            std::move(task));
        tasks_.swap(rebased);
        for (Waiter& waiter : waiters_)
            if (waiter.deadline != kNever)
                waiter.deadline = waiter.deadline > origin ? waiter.deadline - origin : 0;
    }

    // Posts the tasks that are due. Under the lock, so that the workers count as busy before
    // any waiter can look at them again.
    void PostDue() {
        const std::uint64_t now = NowLocked();
        while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
            Post(std::move(tasks_.begin()->second));
            tasks_.erase(tasks_.begin());
        }
    }

    // Virtual time moves to the earliest deadline or due task. False when there is neither.
    bool Advance() {
        std::uint64_t target = tasks_.empty() ? kNever : tasks_.begin()->first.first;
        for (const Waiter& waiter : waiters_) target = std::min(target, waiter.deadline);
        if (target == kNever) return false;
        virtualNow_ = std::max(virtualNow_, target);
        PostDue();
        MarkAllStale();
        WakeAll();
        return true;
    }

    void StartTimer() {
        if (!timer_.joinable()) timer_ = std::thread([this] { RunTimer(); });
    }

    void RunTimer() {
        std::unique_lock lock(mutex_);
        while (!shuttingDown_) {
            if (virtual_ || tasks_.empty()) {
                timerWake_.wait(lock);
            } else if (NowLocked() >= tasks_.begin()->first.first) {
                PostDue();
            } else {
                timerWake_.wait_until(lock, RealTime(tasks_.begin()->first.first));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable timerWake_;  // the timer thread: the earliest task may have changed
    bool virtual_ = false;
    std::atomic<bool> virtualMirror_{false};  // virtual_, for a look without the lock
    std::uint64_t virtualNow_ = 0;
    Steady::time_point epoch_ = Steady::now();
    TaskQueue tasks_;
    std::uint64_t nextOrder_ = 0;
    std::list<Waiter> waiters_;
    std::thread timer_;
    bool shuttingDown_ = false;
};

Clock& TheClock() {
    static Clock* clock = new Clock;  // never destroyed: Shutdown stops its thread instead
    return *clock;
}

}  // namespace

std::uint64_t Now() {
    return TheClock().Now();
}
void Schedule(std::uint64_t delayMs, std::function<void()> task) {
    TheClock().Schedule(delayMs, std::move(task));
}
bool WaitUntil(const void* source, const std::function<bool()>& ready, std::uint32_t timeoutMs) {
    return TheClock().WaitUntil(source, ready, timeoutMs);
}
void Notify(const void* source) {
    TheClock().Notify(source);
}
void WorkersQuiet() {
    TheClock().WorkersQuiet();
}
void UseVirtual() {
    TheClock().UseVirtual();
}
void UseReal() {
    TheClock().UseReal();
}
bool IsVirtual() {
    return TheClock().IsVirtual();
}
void Reset() {
    TheClock().Reset();
}
void Shutdown() noexcept {
    TheClock().Shutdown();
}

}  // namespace standin::clock

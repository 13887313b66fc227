// The one clock. Times are milliseconds on the clock's own scale (0 at a reset). In real mode
// a timer thread posts scheduled tasks when they are due and waits are condition-variable
// waits with a real deadline. In virtual mode time stands still until every waiter has seen
// the current state and the workers are quiet; then the waiter that notices moves time on to
// the earliest deadline of any waiter or the earliest scheduled task, whichever comes first,
// and posts what is due. A wait ends with a timeout only once its deadline has been reached
// with the workers quiet, so a task due at or before the deadline always runs first.
// Each waiter names the object it waits on and sleeps on its thread's own waker: a
// notification for that object wakes its waiters only, and the workers going quiet wakes
// anyone only while time is virtual (where that lets time move on). A waker is released
// after the clock's lock, so that a woken waiter (often run at once on the notifier's CPU)
// does not find the lock held and sleep again.
#include "runtime/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <platform_sdk.h>

#include "runtime/wake_signal.h"
#include "runtime/worker_state.h"
#include "runtime/workers.h"

namespace standin::clock {
namespace {

using Steady = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A thread's wake-up signal, shared with a notifier for as long as the notifier holds it
// (the thread may end its wait, and itself, meanwhile).
class Waker : public WakeSignal {
public:
    bool pending = false;  // a release is on its way or not yet taken; under the clock's lock
};

std::shared_ptr<Waker> ThreadWaker() {
    thread_local const std::shared_ptr<Waker> waker = std::make_shared<Waker>();
    return waker;
}

struct Waiter {
    Waiter(const void* source, std::uint64_t deadline, std::shared_ptr<Waker> waker)
        : source(source), deadline(deadline), waker(std::move(waker)) {}

    const void* const source;  // what its condition looks at
    std::uint64_t deadline;
    bool stale = false;  // the state changed since this waiter last evaluated its condition
    const std::shared_ptr<Waker> waker;
};

// The wakers to release once the clock's lock is let go. A few fit without a heap block.
class Wakeups {
public:
    void Add(const std::shared_ptr<Waker>& waker) {
        if (waker->pending) return;  // one release on its way is enough
        waker->pending = true;
        if (count_ < kInline) {
            inline_[count_++] = waker;
        } else {
            more_.push_back(waker);
        }
    }
    // After the lock.
    void Release() {
        for (std::size_t i = 0; i < count_; ++i) inline_[i]->Release();
        for (const auto& waker : more_) waker->Release();
    }

private:
    static constexpr std::size_t kInline = 4;
    std::shared_ptr<Waker> inline_[kInline];
    std::size_t count_ = 0;
    std::vector<std::shared_ptr<Waker>> more_;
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
        Wakeups wakeups;
        std::unique_lock lock(mutex_);
        if (shuttingDown_) return;
        const std::uint64_t due = SaturatingAdd(NowLocked(), delayMs);
        if (due <= NowLocked()) {
            Post(std::move(task));
            return;
        }
        tasks_.emplace(std::make_pair(due, nextOrder_++), std::move(task));
        if (virtual_) {
            WakeAll(wakeups);  // a waiter with nothing to move towards now has something
            lock.unlock();
            wakeups.Release();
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
        const WaitRegistration registration(*this, lock, source, deadline);
        const auto self = registration.self;
        for (;;) {
            if (virtual_) {
                const bool quiet = !workers::Busy() && !OthersStale(self);
                if (quiet && NowLocked() >= self->deadline) break;
                if (!quiet || !Advance(lock)) Sleep(lock, *self->waker);
            } else if (self->deadline == kNever) {
                Sleep(lock, *self->waker);
            } else {
                if (NowLocked() >= self->deadline) break;
                SleepUntil(lock, *self->waker, RealTime(self->deadline));
            }
            met = ready();
            self->stale = false;
            if (met || shuttingDown_) break;
        }
        return met;
    }

    void Notify(const void* source) {
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            for (Waiter& waiter : waiters_) {
                if (waiter.source != source) continue;
                waiter.stale = true;
                wakeups.Add(waiter.waker);
            }
        }
        wakeups.Release();
    }

    void WorkersQuiet() {
        if (!virtualMirror_.load()) return;  // only virtual time waits for the workers
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            MarkAllStale();
            WakeAll(wakeups);
        }
        wakeups.Release();
    }

    void UseVirtual() {
        Wakeups wakeups;
        std::unique_lock lock(mutex_);
        if (virtual_) return;
        // Virtual time starts at 0; what was pending keeps its remaining time.
        Rebase(NowLocked());
        SetVirtual(true);
        virtualNow_ = 0;
        PostDue();
        MarkAllStale();
        WakeAll(wakeups);
        timerWake_.notify_one();
        lock.unlock();
        wakeups.Release();
    }

    void UseReal() {
        Wakeups wakeups;
        std::unique_lock lock(mutex_);
        if (!virtual_) return;
        epoch_ = Steady::now() - Milliseconds(virtualNow_);
        SetVirtual(false);
        if (!tasks_.empty()) StartTimer();
        MarkAllStale();
        WakeAll(wakeups);
        timerWake_.notify_one();
        lock.unlock();
        wakeups.Release();
    }

    bool IsVirtual() {
        std::lock_guard lock(mutex_);
        return virtual_;
    }

    void Reset() {
        TaskQueue dropped;  // released after the lock: a task may hold objects that notify
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            Rebase(NowLocked());
            dropped.swap(tasks_);
            SetVirtual(false);
            virtualNow_ = 0;
            epoch_ = Steady::now();
            MarkAllStale();
            WakeAll(wakeups);
            timerWake_.notify_one();
        }
        wakeups.Release();
    }

    void Shutdown() noexcept {
        TaskQueue dropped;
        std::thread timer;
        Wakeups wakeups;
        {
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
            dropped.swap(tasks_);
            timer.swap(timer_);
            WakeAll(wakeups);
            timerWake_.notify_one();
        }
        wakeups.Release();
        if (timer.joinable()) timer.join();
    }

private:
    // A waiter in the list for the time of its wait, under the clock's lock. A worker parks
    // meanwhile, so that the others need not wait for it to go quiet.
    struct WaitRegistration {
        WaitRegistration(Clock& clock, std::unique_lock<std::mutex>& lock, const void* source,
                         std::uint64_t deadline)
            : clock(clock),
              lock(lock),
              self(clock.waiters_.emplace(clock.waiters_.end(), source, deadline, ThreadWaker())),
              parked(workers::Park()) {
            // The workers may have gone quiet with this one.
            if (clock.virtual_) clock.WakeOthers(lock, self);
        }
        WaitRegistration(const WaitRegistration&) = delete;
        WaitRegistration& operator=(const WaitRegistration&) = delete;
        ~WaitRegistration() {
            clock.waiters_.erase(self);
            if (parked) workers::Unpark();
            // The others may have waited for this one.
            if (clock.virtual_) clock.WakeOthers(lock, clock.waiters_.end());
        }

        Clock& clock;
        std::unique_lock<std::mutex>& lock;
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

    void WakeAll(Wakeups& wakeups) {
        for (Waiter& waiter : waiters_) wakeups.Add(waiter.waker);
    }

    // Wakes every waiter but `self`, releasing them with the lock let go for a moment.
    void WakeOthers(std::unique_lock<std::mutex>& lock, std::list<Waiter>::iterator self) {
        Wakeups wakeups;
        for (auto it = waiters_.begin(); it != waiters_.end(); ++it)
            if (it != self) wakeups.Add(it->waker);
        lock.unlock();
        wakeups.Release();
        lock.lock();
    }

    // Sleeps until the thread's waker is released, the lock let go meanwhile.
    static void Sleep(std::unique_lock<std::mutex>& lock, Waker& waker) {
        lock.unlock();
        waker.Acquire();
        lock.lock();
        waker.pending = false;
    }
    static void SleepUntil(std::unique_lock<std::mutex>& lock, Waker& waker,
                           Steady::time_point deadline) {
        lock.unlock();
        const bool woken = waker.AcquireUntil(deadline);
        lock.lock();
        if (woken) waker.pending = false;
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

    // PostDue for the timer thread: each due task's worker is woken once the lock is let go.
    void PostDueWakingAfter(std::unique_lock<std::mutex>& lock) {
        const std::uint64_t now = NowLocked();
        while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
            workers::Sleeper* woken = workers::Hand(std::move(tasks_.begin()->second));
            tasks_.erase(tasks_.begin());
            lock.unlock();
            workers::WakeHanded(woken);
            lock.lock();
        }
    }

    // Virtual time moves to the earliest deadline or due task. False when there is neither.
    bool Advance(std::unique_lock<std::mutex>& lock) {
        std::uint64_t target = tasks_.empty() ? kNever : tasks_.begin()->first.first;
        for (const Waiter& waiter : waiters_) target = std::min(target, waiter.deadline);
        if (target == kNever) return false;
        virtualNow_ = std::max(virtualNow_, target);
        PostDue();
        MarkAllStale();
        WakeOthers(lock, waiters_.end());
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
                PostDueWakingAfter(lock);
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

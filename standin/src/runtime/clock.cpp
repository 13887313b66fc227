// The one clock. Times are milliseconds on the clock's own scale (0 at a reset). In real mode
// a timer thread posts scheduled tasks when they are due and waits sleep until a real
// deadline. In virtual mode time stands still while anything in the simulated system can still
// act: a waiter that has been woken and not yet gone back to sleep, or a worker with a task.
// Both are counted under the clock's lock (workers through the pool's busy count), and the
// thread whose change brings the system to rest advances time itself: to the earliest
// scheduled task or waiter's deadline, whichever comes first. Due tasks are posted first, and a
// waiter whose deadline has passed times out only at a rest with no task due, so a task due at
// or before a deadline always runs (and may satisfy the waiter) first. Only the waiters that
// time out are woken by an advance; a notification for an object wakes that object's waiters
// only. So an advance costs wake-ups in proportion to the waiters it concerns.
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

struct Waiter {
    Waiter(const void* source, std::uint64_t deadline)
        : source(source), deadline(deadline), waker(std::make_shared<WakeSignal>()) {}

    const void* const source;  // what its condition looks at
    std::uint64_t deadline;
    // Blocked until woken. Whoever clears it releases the waker, once: a waiter that is not
    // asleep is counted as able to act, and time stands still for it.
    bool asleep = false;
    bool timedOut = false;  // its deadline was reached at a rest (virtual time)
    // Shared with a notifier that releases it after the clock's lock, when the wait may be
    // over. One per wait, not per thread: a thread-local one must be destroyed at thread exit,
    // and under mingw's emulated TLS that corrupted the heap when many callers' threads ended.
    const std::shared_ptr<WakeSignal> waker;
};

// What to wake once the clock's lock is let go (on destruction), so that a woken thread, often
// run at once on the notifier's CPU, does not find the lock held. A few fit without a heap
// block.
class Wakeups {
public:
    Wakeups() = default;
    Wakeups(const Wakeups&) = delete;
    Wakeups& operator=(const Wakeups&) = delete;
    ~Wakeups() { Release(); }

    void Add(std::shared_ptr<WakeSignal> waker) {
        if (count_ < kInline) {
            inline_[count_++] = std::move(waker);
        } else {
            more_.push_back(std::move(waker));
        }
    }
    void Add(workers::Sleeper* worker) {
        if (worker != nullptr) workers_.push_back(worker);
    }
    void Release() noexcept {
        for (std::size_t i = 0; i < count_; ++i) inline_[i]->Release();
        for (const auto& waker : more_) waker->Release();
        for (workers::Sleeper* worker : workers_) workers::WakeHanded(worker);
        count_ = 0;
        more_.clear();
        workers_.clear();
    }

private:
    static constexpr std::size_t kInline = 4;
    std::shared_ptr<WakeSignal> inline_[kInline];
    std::size_t count_ = 0;
    std::vector<std::shared_ptr<WakeSignal>> more_;
    std::vector<workers::Sleeper*> workers_;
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
        std::lock_guard lock(mutex_);
        if (shuttingDown_) return;
        const std::uint64_t due = SaturatingAdd(NowLocked(), delayMs);
        if (due <= NowLocked()) {
            wakeups.Add(workers::Hand(std::move(task)));
            return;
        }
        tasks_.emplace(std::make_pair(due, nextOrder_++), std::move(task));
        if (virtual_) {
            AdvanceIfAtRest(wakeups);  // waiters at rest may have had nothing to move towards
        } else {
            StartTimer();
            timerWake_.notify_one();
        }
    }

    bool WaitUntil(const void* source, const std::function<bool()>& ready,
                   std::uint32_t timeoutMs) {
        Wakeups onLeaving;  // declared first: released after the lock, which goes after `waiting`
        std::unique_lock lock(mutex_);
        bool met = ready();
        if (met || timeoutMs == 0 || shuttingDown_) return met;
        const std::uint64_t deadline =
            timeoutMs == INFINITE ? kNever : SaturatingAdd(NowLocked(), timeoutMs);
        const WaitRegistration waiting(*this, source, deadline, onLeaving);
        Waiter& self = *waiting.self;
        for (;;) {
            if (virtual_ ? self.timedOut : NowLocked() >= self.deadline) break;
            const bool realDeadline = !virtual_ && self.deadline != kNever;
            self.asleep = true;
            --awake_;
            {
                Wakeups wakeups;
                AdvanceIfAtRest(wakeups);  // this waiter may be the last to come to rest
                lock.unlock();
            }
            if (realDeadline) {
                self.waker->AcquireUntil(RealTime(self.deadline));
            } else {
                self.waker->Acquire();
            }
            lock.lock();
            // Timed out in real time: nobody counted it awake (a release still on its way only
            // makes the next sleep look again).
            if (self.asleep) WakeLocked(self);
            met = ready();
            if (met || shuttingDown_) break;
        }
        return met;
    }

    void Notify(const void* source) {
        Wakeups wakeups;
        std::lock_guard lock(mutex_);
        for (Waiter& waiter : waiters_)
            if (waiter.source == source) Wake(waiter, wakeups);
    }

    void WorkersQuiet() {
        if (!virtualMirror_.load()) return;  // only virtual time waits for the workers
        Wakeups wakeups;
        std::lock_guard lock(mutex_);
        AdvanceIfAtRest(wakeups);
    }

    void UseVirtual() {
        Wakeups wakeups;
        std::lock_guard lock(mutex_);
        if (virtual_) return;
        // Virtual time starts at 0; what was pending keeps its remaining time.
        Rebase(NowLocked());
        SetVirtual(true);
        virtualNow_ = 0;
        PostDue(wakeups);
        WakeAll(wakeups);  // their real deadlines are now virtual ones
        timerWake_.notify_one();
    }

    void UseReal() {
        Wakeups wakeups;
        std::lock_guard lock(mutex_);
        if (!virtual_) return;
        epoch_ = Steady::now() - Milliseconds(virtualNow_);
        SetVirtual(false);
        if (!tasks_.empty()) StartTimer();
        WakeAll(wakeups);
        timerWake_.notify_one();
    }

    bool IsVirtual() {
        std::lock_guard lock(mutex_);
        return virtual_;
    }

    control::ClockCounts CountsSoFar() {
        std::lock_guard lock(mutex_);
        return counts_;
    }

    void Reset() {
        TaskQueue dropped;  // released after the lock: a task may hold objects that notify
        Wakeups wakeups;
        std::lock_guard lock(mutex_);
        Rebase(NowLocked());
        dropped.swap(tasks_);
        SetVirtual(false);
        virtualNow_ = 0;
        epoch_ = Steady::now();
        counts_ = {};
        WakeAll(wakeups);
        timerWake_.notify_one();
    }

    void Shutdown() noexcept {
        TaskQueue dropped;
        std::thread timer;
        {
            Wakeups wakeups;
            std::lock_guard lock(mutex_);
            shuttingDown_ = true;
            dropped.swap(tasks_);
            timer.swap(timer_);
            WakeAll(wakeups);
            timerWake_.notify_one();
        }
        if (timer.joinable()) timer.join();
    }

private:
    // A waiter in the list, awake, for the time of its wait, under the clock's lock. A worker
    // parks meanwhile: the waiter's own count stands for it.
    struct WaitRegistration {
        WaitRegistration(Clock& clock, const void* source, std::uint64_t deadline,
                         Wakeups& onLeaving)
            : clock(clock),
              onLeaving(onLeaving),
              self(clock.waiters_.emplace(clock.waiters_.end(), source, deadline)),
              parked(workers::Park()) {
            ++clock.awake_;
        }
        WaitRegistration(const WaitRegistration&) = delete;
        WaitRegistration& operator=(const WaitRegistration&) = delete;
        ~WaitRegistration() {
            clock.waiters_.erase(self);
            --clock.awake_;
            if (parked) workers::Unpark();
            clock.AdvanceIfAtRest(onLeaving);  // the others may have waited for this one
        }

        Clock& clock;
        Wakeups& onLeaving;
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

    // Counts an asleep waiter awake; its waker is then someone's to release, once.
    void WakeLocked(Waiter& waiter) {
        waiter.asleep = false;
        ++awake_;
    }

    void Wake(Waiter& waiter, Wakeups& wakeups) {
        if (!waiter.asleep) return;  // awake: it evaluates its condition before it sleeps
        WakeLocked(waiter);
        ++counts_.wakeUps;
        wakeups.Add(waiter.waker);
    }

    void WakeAll(Wakeups& wakeups) {
        for (Waiter& waiter : waiters_) Wake(waiter, wakeups);
    }

    void SetVirtual(bool on) {
        virtual_ = on;
        virtualMirror_.store(on);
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

    // Hands the due tasks to workers under the lock, so that the workers count as busy before
    // anyone can look at them again; the workers are woken after the lock.
    bool PostDue(Wakeups& wakeups) {
        const std::uint64_t now = NowLocked();
        bool posted = false;
        while (!tasks_.empty() && tasks_.begin()->first.first <= now) {
            wakeups.Add(workers::Hand(std::move(tasks_.begin()->second)));
            tasks_.erase(tasks_.begin());
            posted = true;
        }
        return posted;
    }

    // At rest: virtual time, a waiter to serve, none of them awake, no worker busy. Time then
    // moves to the first task due or deadline; due tasks are posted, else the waiters whose
    // deadlines have passed time out. Either way something is awake or busy afterwards, so
    // each rest gives exactly one advance.
    void AdvanceIfAtRest(Wakeups& wakeups) {
        if (!virtual_ || shuttingDown_ || awake_ != 0 || waiters_.empty() || workers::Busy())
            return;
        std::uint64_t target = tasks_.empty() ? kNever : tasks_.begin()->first.first;
        for (const Waiter& waiter : waiters_) target = std::min(target, waiter.deadline);
        if (target == kNever) return;  // nothing will ever happen on its own
        virtualNow_ = std::max(virtualNow_, target);
        ++counts_.advances;
        if (PostDue(wakeups)) return;
        for (Waiter& waiter : waiters_) {
            if (waiter.deadline > virtualNow_) continue;
            waiter.timedOut = true;
            Wake(waiter, wakeups);
        }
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
                Wakeups wakeups;
                PostDue(wakeups);
                lock.unlock();
                wakeups.Release();
                lock.lock();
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
    long awake_ = 0;  // waiters not asleep: registered, woken, or re-checking
    control::ClockCounts counts_;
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
control::ClockCounts CountsSinceReset() {
    return TheClock().CountsSoFar();
}
void Reset() {
    TheClock().Reset();
}
void Shutdown() noexcept {
    TheClock().Shutdown();
}

}  // namespace standin::clock

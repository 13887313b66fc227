// A pool that grows on demand: a task never waits for another task to finish before it starts,
// so tasks may block on each other. At process exit idle threads are joined; a thread still in
// a task after a grace period (stuck in a read of a FIFO, say) is let go instead, so that it
// cannot hold the process. A post hands its task to one sleeping worker and wakes that one
// alone, outside the pool's lock, which is held only to pick the worker or queue the task.
#include "runtime/workers.h"

#ifndef _WIN32
#include <openssl/crypto.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/clock.h"
#include "runtime/wake_signal.h"
#include "runtime/worker_state.h"

namespace standin {

struct workers::Sleeper {};

namespace {

// How long the exit waits for tasks still running before it lets their threads go.
constexpr std::chrono::seconds kExitGrace{2};

thread_local bool onWorker = false;
// What the task running on this worker asked to run last (RunLast).
thread_local std::function<void()> lastStep;

class Pool {
public:
    void Post(std::function<void()> task) { WakeHanded(Hand(std::move(task))); }

    // The first half of a post: the task goes to a sleeping worker, or is queued, and counts
    // as busy at once. Returns the worker to wake (WakeHanded) once the poster's locks are let
    // go (null when none sleeps: a thread is started for the task).
    workers::Sleeper* Hand(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        if (stopping_) return nullptr;  // process exit: the task is dropped
        active_.fetch_add(1);
        if (idle_.empty()) {
            Queue(std::move(task));
            return nullptr;
        }
        Worker* woken = idle_.back();
        idle_.pop_back();
        woken->task = std::move(task);
        return woken;
    }

    // After the pool's lock, so that the woken worker finds it free.
    static void WakeHanded(workers::Sleeper* woken) noexcept {
        if (woken != nullptr) static_cast<Worker*>(woken)->wake.Release();
    }

    void WaitForIdle() {
        std::unique_lock lock(mutex_);
        idleWaiters_.fetch_add(1);
        idle_changed_.wait(lock, [this] { return active_.load() == 0 || stopping_; });
        idleWaiters_.fetch_sub(1);
    }

    bool Busy() const noexcept { return active_.load() > 0; }

    bool Park() noexcept {
        if (!onWorker) return false;
        TaskDone();  // under the clock's lock, which is why the clock is not told here
        return true;
    }

    void Unpark() noexcept { active_.fetch_add(1); }

    void Shutdown() noexcept {
        std::deque<std::function<void()>> dropped;
        std::list<Worker> finished;
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
            dropped.swap(queue_);
            active_.fetch_sub(static_cast<long>(dropped.size()));
            for (Worker* sleeping : std::exchange(idle_, {})) sleeping->wake.Release();
            idle_changed_.notify_all();
            exited_.wait_for(lock, kExitGrace, [this] {
                for (const Worker& worker : workers_)
                    if (!worker.done) return false;
                return true;
            });
            // The finished threads are joined; the others are let go, and the pool (never
            // destroyed) stays for them to come back to.
            for (auto it = workers_.begin(); it != workers_.end();) {
                if (it->done) {
                    auto next = std::next(it);
                    finished.splice(finished.end(), workers_, it);
                    it = next;
                } else {
                    it->thread.detach();
                    ++it;
                }
            }
        }
        for (Worker& worker : finished) worker.thread.join();
    }

private:
    struct Worker : workers::Sleeper {
        std::thread thread;
        bool done = false;           // its loop has ended; under mutex_
        std::function<void()> task;  // handed over by Post while it sleeps; under mutex_
        WakeSignal wake;             // its own, so that a post wakes this thread alone
    };

    // Under mutex_, with no worker asleep: a task never waits for another to finish, so a
    // queued task gets a thread of its own unless one is already coming for it.
    void Queue(std::function<void()> task) {
        queue_.push_back(std::move(task));
        if (starting_ >= queue_.size()) return;
        try {
            Worker& worker = workers_.emplace_back();
            try {
                worker.thread = std::thread([this, &worker] { Run(worker); });
            } catch (...) {
                workers_.pop_back();
                throw;
            }
            ++starting_;
        } catch (const std::system_error&) {
            if (workers_.empty()) {  // nobody would ever run the task
                queue_.pop_back();
                active_.fetch_sub(1);
                throw;
            }
        }
    }

    // The next task for `self`, or none when the pool stops. Sleeps while there is none.
    std::function<void()> Next(Worker& self, bool& started) {
        {
            std::lock_guard lock(mutex_);
            if (!started) {
                started = true;
                --starting_;
            }
            if (stopping_) return nullptr;
            if (!queue_.empty()) {
                std::function<void()> task = std::move(queue_.front());
                queue_.pop_front();
                return task;
            }
            idle_.push_back(&self);
        }
        self.wake.Acquire();
        std::lock_guard lock(mutex_);
        return std::exchange(self.task, nullptr);
    }

    // One task less is queued or running. The last one wakes WaitForIdle's waiters (only they
    // need the word) and returns true.
    bool TaskDone() noexcept {
        if (active_.fetch_sub(1) != 1) return false;
        if (idleWaiters_.load() > 0) {
            std::lock_guard lock(mutex_);  // a waiter has checked, or sees the count, first
            idle_changed_.notify_all();
        }
        return true;
    }

    void Run(Worker& self) {
        onWorker = true;
        bool started = false;
        for (;;) {
            std::function<void()> task = Next(self, started);
            if (!task) break;
            task();
            task = nullptr;  // what the task holds goes before the task counts as done
            // A completion handler wakes a caller; it runs once the task is torn down, so that
            // this thread has nothing left to do but count the task done and sleep.
            if (lastStep) std::exchange(lastStep, nullptr)();
            if (TaskDone()) clock::WorkersQuiet();
        }
        std::lock_guard lock(mutex_);
        self.done = true;
        exited_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable idle_changed_;
    std::condition_variable exited_;           // a worker's loop has ended (process exit)
    std::deque<std::function<void()>> queue_;  // posted while no worker slept
    std::list<Worker> workers_;                // a list: each thread refers to its own entry
    std::vector<Worker*> idle_;                // asleep, waiting for a task of their own
    std::size_t starting_ = 0;                 // started for a queued task, not yet looking
    // Tasks queued or running, less those parked in a clock wait. Read without the lock by the
    // clock; whoever brings it to 0 takes the lock to wake WaitForIdle's waiters.
    std::atomic<long> active_{0};
    // Threads in WaitForIdle: only they need the notification that the pool went idle.
    std::atomic<int> idleWaiters_{0};
    bool stopping_ = false;
};

Pool& ThePool() {
    static Pool* pool = new Pool;  // never destroyed: Shutdown joins its threads instead
    return *pool;
}

// At process exit the clock lets its waiters go first, so that no task stays blocked in a
// wait, then the pool joins its threads.
// OpenSSL is started here, before the pool exists, so that its exit cleanup runs after the
// workers are joined: a worker's first hash (a package read) leaves per-thread state that is
// only freed if OpenSSL is still there when the thread ends.
struct ShutdownAtExit {
#ifdef _WIN32
    ShutdownAtExit() noexcept = default;  // the system hashes there
#else
    ShutdownAtExit() noexcept {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
    }
#endif
    ShutdownAtExit(const ShutdownAtExit&) = delete;
    ShutdownAtExit& operator=(const ShutdownAtExit&) = delete;
#ifdef _WIN32
    // A DLL's static objects go after the system has ended the process's other threads,
    // perhaps inside the pool's or the clock's lock: there is nothing left to join, and
    // waiting for it would wait forever.
    ~ShutdownAtExit() = default;
#else
    ~ShutdownAtExit() {
        clock::Shutdown();
        workers::Shutdown();
    }
#endif
};
const ShutdownAtExit shutdownAtExit;

}  // namespace

void Post(std::function<void()> task) {
    ThePool().Post(std::move(task));
}

void WaitForIdle() {
    ThePool().WaitForIdle();
}

void RunLast(std::function<void()> step) {
    if (!onWorker || lastStep) {
        step();
        return;
    }
    lastStep = std::move(step);
}

namespace workers {

Sleeper* Hand(std::function<void()> task) {
    return ThePool().Hand(std::move(task));
}
void WakeHanded(Sleeper* woken) noexcept {
    Pool::WakeHanded(woken);
}

bool Busy() noexcept {
    return ThePool().Busy();
}
bool Park() noexcept {
    return ThePool().Park();
}
void Unpark() noexcept {
    ThePool().Unpark();
}
void Shutdown() noexcept {
    ThePool().Shutdown();
}

}  // namespace workers
}  // namespace standin

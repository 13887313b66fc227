// A pool that grows on demand: a task never waits for another task to finish before it starts,
// so tasks may block on each other. At process exit idle threads are joined; a thread still in
// a task after a grace period (stuck in a read of a FIFO, say) is let go instead, so that it
// cannot hold the process.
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

#include "runtime/clock.h"
#include "runtime/worker_state.h"

namespace standin {
namespace {

// How long the exit waits for tasks still running before it lets their threads go.
constexpr std::chrono::seconds kExitGrace{2};

thread_local bool onWorker = false;
// What the task running on this worker asked to run last (RunLast).
thread_local std::function<void()> lastStep;

class Pool {
public:
    void Post(std::function<void()> task) {
        Queue(std::move(task));
        WakeOne();
    }

    // Post without the wake-up, for a poster that holds a lock the task may need: a woken
    // worker, often run at once on the poster's CPU, would find the lock held and sleep again.
    void Queue(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        if (stopping_) return;  // process exit: the task is dropped
        queue_.push_back(std::move(task));
        active_.fetch_add(1);
        if (freeThreads_ < queue_.size()) {
            try {
                Worker& worker = workers_.emplace_back();
                try {
                    worker.thread = std::thread([this, &worker] { Run(worker); });
                } catch (...) {
                    workers_.pop_back();
                    throw;
                }
                return;
            } catch (const std::system_error&) {
                if (workers_.empty()) {  // nobody would ever run the task
                    queue_.pop_back();
                    active_.fetch_sub(1);
                    throw;
                }
            }
        }
    }

    // After the pool's lock, for the same reason. A thread started for the task needs none.
    void WakeOne() noexcept { work_.notify_one(); }

    void WaitForIdle() {
        std::unique_lock lock(mutex_);
        idleWaiters_.fetch_add(1);
        idle_.wait(lock, [this] { return active_.load() == 0 || stopping_; });
        idleWaiters_.fetch_sub(1);
    }

    bool Busy() const noexcept { return active_.load() > 0; }

    bool Park() noexcept {
        if (!onWorker) return false;
        std::lock_guard lock(mutex_);
        if (active_.fetch_sub(1) == 1 && idleWaiters_.load() > 0) idle_.notify_all();
        return true;
    }

    void Unpark() noexcept {
        std::lock_guard lock(mutex_);
        active_.fetch_add(1);
    }

    void Shutdown() noexcept {
        std::deque<std::function<void()>> dropped;
        std::list<Worker> finished;
        {
            std::unique_lock lock(mutex_);
            stopping_ = true;
            dropped.swap(queue_);
            active_.fetch_sub(static_cast<long>(dropped.size()));
            work_.notify_all();
            idle_.notify_all();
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
    struct Worker {
        std::thread thread;
        bool done = false;  // its loop has ended; under mutex_
    };

    void Run(Worker& self) {
        onWorker = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++freeThreads_;
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --freeThreads_;
            if (stopping_) break;
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // what the task holds goes before the task counts as done
            // A completion handler wakes a caller; it runs once the task is torn down, so that
            // this thread has nothing left to do but count the task done and sleep.
            if (lastStep) std::exchange(lastStep, nullptr)();
            if (active_.fetch_sub(1) == 1) {
                if (idleWaiters_.load() > 0) {
                    lock.lock();
                    idle_.notify_all();
                    lock.unlock();
                }
                clock::WorkersQuiet();
            }
            lock.lock();
        }
        self.done = true;
        exited_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::condition_variable exited_;  // a worker's loop has ended (process exit)
    std::deque<std::function<void()>> queue_;
    std::list<Worker> workers_;  // a list: each thread refers to its own entry
    std::size_t freeThreads_ = 0;
    // Tasks queued or running, less those parked in a clock wait. Changed under mutex_ or
    // before the idle check below, read without it by the clock.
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

void Queue(std::function<void()> task) {
    ThePool().Queue(std::move(task));
}
void WakeForQueued(std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) ThePool().WakeOne();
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

// A pool that grows on demand: a task never waits for another task to finish before it starts,
// so tasks may block on each other. Threads are joined at process exit.
#include "runtime/workers.h"

#ifndef _WIN32
#include <openssl/crypto.h>
#endif

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/clock.h"
#include "runtime/worker_state.h"

namespace standin {
namespace {

thread_local bool onWorker = false;

class Pool {
public:
    void Post(std::function<void()> task) {
        std::unique_lock lock(mutex_);
        if (stopping_) return;  // process exit: the task is dropped
        queue_.push_back(std::move(task));
        active_.fetch_add(1);
        if (freeThreads_ < queue_.size()) {
            try {
                threads_.emplace_back([this] { Run(); });
                return;
            } catch (const std::system_error&) {
                if (threads_.empty()) {  // nobody would ever run the task
                    queue_.pop_back();
                    active_.fetch_sub(1);
                    throw;
                }
            }
        }
        work_.notify_one();
    }

    void WaitForIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return active_.load() == 0 || stopping_; });
    }

    bool Busy() const noexcept { return active_.load() > 0; }

    bool Park() noexcept {
        if (!onWorker) return false;
        std::lock_guard lock(mutex_);
        if (active_.fetch_sub(1) == 1) idle_.notify_all();
        return true;
    }

    void Unpark() noexcept {
        std::lock_guard lock(mutex_);
        active_.fetch_add(1);
    }

    void Shutdown() noexcept {
        std::deque<std::function<void()>> dropped;
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(queue_);
            active_.fetch_sub(static_cast<long>(dropped.size()));
            threads.swap(threads_);
        }
        work_.notify_all();
        idle_.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

private:
    void Run() {
        onWorker = true;
        std::unique_lock lock(mutex_);
        for (;;) {
            ++freeThreads_;
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --freeThreads_;
            if (stopping_) return;
            std::function<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
            task = nullptr;  // what the task holds goes before the task counts as done
            lock.lock();
            if (active_.fetch_sub(1) == 1) {
                idle_.notify_all();
                lock.unlock();
                clock::Notify();  // a virtual clock waits for the workers to go quiet
                lock.lock();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t freeThreads_ = 0;
    // Tasks queued or running, less those parked in a clock wait. Changed under mutex_ (for
    // idle_), read without it by the clock.
    std::atomic<long> active_{0};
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
    ShutdownAtExit() noexcept { OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr); }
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

namespace workers {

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

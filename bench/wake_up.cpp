// How fast a blocked call wakes up: from the moment the stand-in, having finished a deployment
// operation on its worker, invokes the completion handler (the handler's SetEvent) to the
// moment kelvoInstallPackage returns; against the floor of a bare handoff between two threads
// that wakes a blocked one: the stand-in's own event and wait, a condition variable, a futex,
// and the stand-in's event set by a worker that a timer thread has just woken.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "kelvo.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/platform.h"
#include "support/samples.h"
#include "support/wait_probe.h"

namespace {

using kelvo::bench::RealSetEvent;
using kelvo::bench::RealWaitForSingleObject;
using standin::control::Timing;

constexpr kelvoChar kPackageUri[] = u"file:///opt/packages/app.msix";
// The operation ends this long after it starts, so that the caller is blocked by then.
constexpr std::uint64_t kCompletionDelayMs = 2;
constexpr std::chrono::microseconds kHandoffGap{1500};

struct InstallWakeUp {
    double total = 0;         // the handler's SetEvent to the call's return
    double toWaitReturn = 0;  // the handler's SetEvent to the caller's wait returning
    double afterWait = 0;     // the caller's wait returning to the call's return
};

// One install whose operation completes on a stand-in worker while the caller is blocked; a
// call whose handler ran before the caller blocked (the worker was quicker) is done again.
bool SampleInstall(benchmark::State& state, InstallWakeUp& sample, int& discarded) {
    for (;;) {
        standin::control::PlanOperation(
            "AddPackageAsync", kelvo::bench::CompletedPlan(Timing::After, kCompletionDelayMs));
        std::uint32_t errorCode = 0;
        kelvoChar* errorText = nullptr;
        kelvo::bench::ArmProbe();
        const kelvoResult result =
            kelvoInstallPackage(kPackageUri, nullptr, 0, &errorCode, &errorText);
        const std::int64_t returnedNs = kelvo::bench::SteadyNowNs();
        const kelvo::bench::ProbeRecord seen = kelvo::bench::DisarmProbe();
        std::free(errorText);
        if (!kelvo::bench::Succeeded(state, result, "kelvoInstallPackage")) return false;
        if (seen.SawBlockedWakeUp()) {
            sample.total = static_cast<double>(returnedNs - seen.setNs);
            sample.toWaitReturn = static_cast<double>(seen.waitReturnedNs - seen.setNs);
            sample.afterWait = static_cast<double>(returnedNs - seen.waitReturnedNs);
            return true;
        }
        if (++discarded > 100) {
            state.SkipWithError("the handler never ran while the caller was blocked");
            return false;
        }
    }
}

// The stand-in's manual-reset event, set and waited on as the library's handler and wait do.
class StandinEvent {
public:
    StandinEvent()
        : event_(CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS)) {}
    StandinEvent(const StandinEvent&) = delete;
    StandinEvent& operator=(const StandinEvent&) = delete;
    ~StandinEvent() { CloseHandle(event_); }

    void Set() { RealSetEvent(event_); }
    void Wait() { RealWaitForSingleObject(event_, 600000); }
    void Reset() { ResetEvent(event_); }

private:
    HANDLE event_;
};

class ConditionVariable {
public:
    void Set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_one();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

class Futex {
public:
    void Set() {
        word_.store(1, std::memory_order_release);
        syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    void Wait() {
        while (word_.load(std::memory_order_acquire) == 0)
            syscall(SYS_futex, &word_, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
    void Reset() { word_.store(0, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> word_{0};
};

// One thread blocks in Wait(); another, after a pause long enough for it to be asleep, notes
// the time and calls Set(); a sample runs to the moment the waiter is back.
class Handoff {
public:
    virtual ~Handoff() = default;
    virtual double Sample() = 0;
};

template <class Signal>
class HandoffOf final : public Handoff {
public:
    HandoffOf() : setter_([this] { Run(); }) {}
    HandoffOf(const HandoffOf&) = delete;
    HandoffOf& operator=(const HandoffOf&) = delete;
    ~HandoffOf() override {
        stop_ = true;
        go_.release();
        setter_.join();
    }

    double Sample() override {
        signal_.Reset();
        go_.release();
        signal_.Wait();
        const std::int64_t wokenNs = kelvo::bench::SteadyNowNs();
        return static_cast<double>(wokenNs - setNs_.load());
    }

private:
    void Run() {
        for (;;) {
            go_.acquire();
            if (stop_) return;
            std::this_thread::sleep_for(kHandoffGap);
            setNs_ = kelvo::bench::SteadyNowNs();
            signal_.Set();
        }
    }

    Signal signal_;
    std::binary_semaphore go_{0};
    std::atomic<std::int64_t> setNs_{0};
    std::atomic<bool> stop_{false};
    std::thread setter_;
};

// The same handoff with the setter as the stand-in's completion runs: a worker that another
// thread (the timer, at the due time) has just woken through a condition variable, and that
// sets the event at once. On this machine a chain of two wake-ups costs the second one more
// than a lone wake-up does, so this is the floor that compares with a completion.
template <class Signal>
class RelayedHandoffOf final : public Handoff {
public:
    RelayedHandoffOf() : worker_([this] { RunWorker(); }), timer_([this] { RunTimer(); }) {}
    RelayedHandoffOf(const RelayedHandoffOf&) = delete;
    RelayedHandoffOf& operator=(const RelayedHandoffOf&) = delete;
    ~RelayedHandoffOf() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        due_.notify_one();
        go_.release();
        timer_.join();
        worker_.join();
    }

    double Sample() override {
        signal_.Reset();
        go_.release();
        signal_.Wait();
        const std::int64_t wokenNs = kelvo::bench::SteadyNowNs();
        return static_cast<double>(wokenNs - setNs_.load());
    }

private:
    void RunTimer() {
        for (;;) {
            go_.acquire();
            {
                std::lock_guard lock(mutex_);
                if (stop_) return;
            }
            std::this_thread::sleep_for(kHandoffGap);
            {
                std::lock_guard lock(mutex_);
                work_ = true;
            }
            due_.notify_one();
        }
    }
    void RunWorker() {
        std::unique_lock lock(mutex_);
        for (;;) {
            due_.wait(lock, [this] { return work_ || stop_; });
            if (stop_) return;
            work_ = false;
            lock.unlock();
            setNs_ = kelvo::bench::SteadyNowNs();
            signal_.Set();
            lock.lock();
        }
    }

    Signal signal_;
    std::binary_semaphore go_{0};
    std::mutex mutex_;
    std::condition_variable due_;
    bool work_ = false;
    bool stop_ = false;
    std::atomic<std::int64_t> setNs_{0};
    std::thread worker_;
    std::thread timer_;
};

// The install's wake-up and the bare handoffs, in turns: each iteration takes one sample
// of each, in an order that rotates.
void WakeUps(benchmark::State& state) {
    const auto expected = static_cast<std::size_t>(state.max_iterations);
    kelvo::bench::Samples install(expected), toWaitReturn(expected), afterWait(expected);
    struct Floor {
        const char* name;
        std::unique_ptr<Handoff> handoff;
        kelvo::bench::Samples samples;
    };
    Floor floors[] = {
        {"standin_event", std::make_unique<HandoffOf<StandinEvent>>(),
         kelvo::bench::Samples(expected)},
        {"condition_variable", std::make_unique<HandoffOf<ConditionVariable>>(),
         kelvo::bench::Samples(expected)},
        {"futex", std::make_unique<HandoffOf<Futex>>(), kelvo::bench::Samples(expected)},
        {"standin_event_from_woken_worker", std::make_unique<RelayedHandoffOf<StandinEvent>>(),
         kelvo::bench::Samples(expected)}};
    constexpr int kFloors = sizeof floors / sizeof floors[0];
    constexpr int kTurns = kFloors + 1;
    int discarded = 0;
    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const int index = (first + turn) % kTurns;
            if (index < kFloors) {
                floors[index].samples.Add(floors[index].handoff->Sample());
                continue;
            }
            InstallWakeUp sample;
            if (!SampleInstall(state, sample, discarded)) return;
            install.Add(sample.total);
            toWaitReturn.Add(sample.toWaitReturn);
            afterWait.Add(sample.afterWait);
            state.SetIterationTime(sample.total * 1e-9);
        }
        first = (first + 1) % kTurns;
    }
    state.counters["install_median_ns"] = install.Quantile(0.5);
    state.counters["install_p99_ns"] = install.Quantile(0.99);
    state.counters["install_to_wait_return_median_ns"] = toWaitReturn.Quantile(0.5);
    state.counters["install_after_wait_median_ns"] = afterWait.Quantile(0.5);
    state.counters["install_discarded"] = discarded;
    for (const Floor& floor : floors) {
        state.counters[std::string(floor.name) + "_median_ns"] = floor.samples.Quantile(0.5);
        state.counters[std::string(floor.name) + "_p99_ns"] = floor.samples.Quantile(0.99);
    }
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    FillCallLog();
    benchmark::RegisterBenchmark("wake_up", WakeUps)
        ->UseManualTime()
        ->Iterations(options.quick ? 30 : 400)
        ->Unit(benchmark::kMicrosecond);

    for (const char* quantile : {"median", "p99"}) {
        const std::string install = std::string("install_") + quantile + "_ns";
        for (const auto& [floor, name] : {std::pair{"standin_event_from_woken_worker",
                                                    "the stand-in's event from a woken worker"},
                                          std::pair{"standin_event", "the stand-in's event"},
                                          std::pair{"condition_variable", "a condition variable"},
                                          std::pair{"futex", "a futex"}})
            AddRatio({std::string("wake-up ") + quantile + ": install / " + name,
                      {"wake_up", install},
                      {"wake_up", std::string(floor) + "_" + quantile + "_ns"}});
    }
    AddRatio({"install, the handler's SetEvent to its wait's return / event from a woken worker",
              {"wake_up", "install_to_wait_return_median_ns"},
              {"wake_up", "standin_event_from_woken_worker_median_ns"}});
    AddRatio({"the stand-in's event / a futex (median)",
              {"wake_up", "standin_event_median_ns"},
              {"wake_up", "futex_median_ns"}});
    return true;
}

}  // namespace kelvo::bench

// How fast a blocked call wakes up: from the moment the stand-in, having finished a deployment
// operation on its worker, invokes the completion handler (the handler's SetEvent) to the
// moment kelvoInstallPackage returns; against its like-for-like floor, the same platform calls
// issued directly on the same kind of pending operation, and beside it the bare handoffs
// between two threads that wake a blocked one: the stand-in's own event and wait, a condition
// variable, a futex.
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
#include "support/direct_install.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/platform.h"
#include "support/samples.h"
#include "support/wait_probe.h"

namespace {

using kelvo::bench::RealSetEvent;
using kelvo::bench::RealWaitForSingleObject;
using standin::control::Timing;

using kelvo::bench::kPackageUri;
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
// `install` makes the call and returns whether it succeeded; `after` runs once its return
// has been noted, outside the interval.
template <class Install, class After>
bool SampleInstall(benchmark::State& state, InstallWakeUp& sample, int& discarded,
                   Install&& install, After&& after) {
    for (;;) {
        standin::control::PlanOperation(
            "AddPackageAsync", kelvo::bench::CompletedPlan(Timing::After, kCompletionDelayMs));
        kelvo::bench::ArmProbe();
        const bool succeeded = install();
        const std::int64_t returnedNs = kelvo::bench::SteadyNowNs();
        const kelvo::bench::ProbeRecord seen = kelvo::bench::DisarmProbe();
        after();
        if (!succeeded) return false;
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

bool LibraryWakeUp(benchmark::State& state, InstallWakeUp& sample, int& discarded) {
    kelvoChar* errorText = nullptr;
    const bool woken = SampleInstall(
        state, sample, discarded,
        [&] {
            std::uint32_t errorCode = 0;
            return kelvo::bench::Succeeded(
                state, kelvoInstallPackage(kPackageUri, nullptr, 0, &errorCode, &errorText),
                "kelvoInstallPackage");
        },
        [&] {
            std::free(errorText);
            errorText = nullptr;
        });
    return woken;
}

// The same platform calls issued directly; the handler is let go by the worker, which may
// happen after the call has returned, so it is awaited outside the interval.
bool DirectWakeUp(benchmark::State& state, InstallWakeUp& sample, int& discarded,
                  kelvo::bench::UriFactories factories) {
    constexpr const kelvoChar* kNoDependencies[] = {nullptr};
    kelvo::bench::HandlerSlot slot;
    return SampleInstall(
        state, sample, discarded,
        [&] {
            return kelvo::bench::Succeeded(
                state, kelvo::bench::DirectInstall(kNoDependencies, factories, slot),
                "the direct install");
        },
        [&] { slot.AwaitRelease(); });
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

// The two installs' wake-ups (the library's and its platform calls issued directly) and the
// bare handoffs, in turns: each iteration takes one sample of each, in an order that rotates.
void WakeUps(benchmark::State& state) {
    const auto expected = static_cast<std::size_t>(state.max_iterations);
    struct Install {
        const char* name;
        bool (*sample)(benchmark::State&, InstallWakeUp&, int&);
        kelvo::bench::Samples total, toWaitReturn, afterWait;
        int discarded = 0;
    };
    Install installs[] = {{"install", &LibraryWakeUp, kelvo::bench::Samples(expected),
                           kelvo::bench::Samples(expected), kelvo::bench::Samples(expected)},
                          {"platform_calls",
                           [](benchmark::State& s, InstallWakeUp& sample, int& discarded) {
                               // With no dependencies every way of fetching the URI factory makes
                               // the same calls.
                               return DirectWakeUp(s, sample, discarded,
                                                   kelvo::bench::UriFactories::PerList);
                           },
                           kelvo::bench::Samples(expected), kelvo::bench::Samples(expected),
                           kelvo::bench::Samples(expected)}};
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
        {"futex", std::make_unique<HandoffOf<Futex>>(), kelvo::bench::Samples(expected)}};
    constexpr int kInstalls = sizeof installs / sizeof installs[0];
    constexpr int kFloors = sizeof floors / sizeof floors[0];
    constexpr int kTurns = kInstalls + kFloors;
    int first = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            const int index = (first + turn) % kTurns;
            if (index >= kInstalls) {
                Floor& floor = floors[index - kInstalls];
                floor.samples.Add(floor.handoff->Sample());
                continue;
            }
            Install& install = installs[index];
            InstallWakeUp sample;
            if (!install.sample(state, sample, install.discarded)) return;
            install.total.Add(sample.total);
            install.toWaitReturn.Add(sample.toWaitReturn);
            install.afterWait.Add(sample.afterWait);
            if (index == 0) state.SetIterationTime(sample.total * 1e-9);
        }
        first = (first + 1) % kTurns;
    }
    for (const Install& install : installs) {
        const std::string name = install.name;
        state.counters[name + "_median_ns"] = install.total.Quantile(0.5);
        state.counters[name + "_p99_ns"] = install.total.Quantile(0.99);
        state.counters[name + "_to_wait_return_median_ns"] = install.toWaitReturn.Quantile(0.5);
        state.counters[name + "_after_wait_median_ns"] = install.afterWait.Quantile(0.5);
        state.counters[name + "_discarded"] = install.discarded;
    }
    for (const Floor& floor : floors) {
        state.counters[std::string(floor.name) + "_median_ns"] = floor.samples.Quantile(0.5);
        state.counters[std::string(floor.name) + "_p99_ns"] = floor.samples.Quantile(0.99);
    }
}

// The like-for-like floor makes the library's platform calls on a pending operation.
void CheckPendingInstallCalls() {
    const auto pending = [] {
        standin::control::PlanOperation(
            "AddPackageAsync", kelvo::bench::CompletedPlan(Timing::After, kCompletionDelayMs));
    };
    kelvo::bench::CheckSameCalls(
        "install completing on a worker",
        [&] {
            pending();
            std::uint32_t errorCode = 0;
            kelvoChar* errorText = nullptr;
            kelvoInstallPackage(kPackageUri, nullptr, 0, &errorCode, &errorText);
            std::free(errorText);
        },
        [&] {
            pending();
            constexpr const kelvoChar* kNoDependencies[] = {nullptr};
            kelvo::bench::HandlerSlot slot;
            kelvo::bench::DirectInstall(kNoDependencies, kelvo::bench::UriFactories::PerList, slot);
            slot.AwaitRelease();
        });
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    CheckPendingInstallCalls();
    FreshPlatform();
    benchmark::RegisterBenchmark("wake_up", WakeUps)
        ->UseManualTime()
        ->Iterations(options.quick ? 30 : 400)
        ->Unit(benchmark::kMicrosecond);

    for (const char* quantile : {"median", "p99"}) {
        const std::string install = std::string("install_") + quantile + "_ns";
        for (const auto& [floor, name] :
             {std::pair{"platform_calls", "its platform calls issued directly"},
              std::pair{"standin_event", "the stand-in's event"},
              std::pair{"condition_variable", "a condition variable"},
              std::pair{"futex", "a futex"}})
            AddRatio({std::string("wake-up ") + quantile + ": install / " + name,
                      {"wake_up", install},
                      {"wake_up", std::string(floor) + "_" + quantile + "_ns"}});
    }
    AddRatio({"its platform calls issued directly / the stand-in's event (median)",
              {"wake_up", "platform_calls_median_ns"},
              {"wake_up", "standin_event_median_ns"}});
    AddRatio({"install, SetEvent to its wait's return / its platform calls' (median)",
              {"wake_up", "install_to_wait_return_median_ns"},
              {"wake_up", "platform_calls_to_wait_return_median_ns"}});
    AddRatio({"install, its wait's return to its return / its platform calls' (median)",
              {"wake_up", "install_after_wait_median_ns"},
              {"wake_up", "platform_calls_after_wait_median_ns"}});
    AddRatio({"the stand-in's event / a futex (median)",
              {"wake_up", "standin_event_median_ns"},
              {"wake_up", "futex_median_ns"}});
    AddDifference({"install, its wait's return to its return: ns beyond its platform calls",
                   {"wake_up", "install_after_wait_median_ns"},
                   {"wake_up", "platform_calls_after_wait_median_ns"}});
    return true;
}

}  // namespace kelvo::bench

// Blocked is idle: the CPU time that kelvoInstallPackage spends on its thread while its
// operation stays pending for a second on the real clock. Inside its wait it should cost what
// a bare blocking wait costs (no polling, no spinning); outside it, what the same call costs
// on an operation that is already final, on caches that a second of sleep left cold.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <semaphore>
#include <thread>

#include "kelvo.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/platform.h"
#include "support/wait_probe.h"

namespace {

using standin::control::Timing;

constexpr kelvoChar kPackageUri[] = u"file:///opt/packages/app.msix";

std::uint64_t pendingMs = 1000;

double ThreadCpuNs() {
    return static_cast<double>(kelvo::bench::ThreadCpuNs());
}

double WallNs() {
    return static_cast<double>(kelvo::bench::SteadyNowNs());
}

// Runs `call` once per iteration, after `prepare`, and reports the call's thread CPU time
// and wall time per call; the run's time is the wall time.
template <class Prepare, class Call>
void MeasureCalls(benchmark::State& state, Prepare&& prepare, Call&& call) {
    double cpuNs = 0;
    double wallNs = 0;
    for (auto _ : state) {
        prepare();
        const double cpuStart = ThreadCpuNs();
        const double wallStart = WallNs();
        if (!call()) return;
        const double wall = WallNs() - wallStart;
        cpuNs += ThreadCpuNs() - cpuStart;
        wallNs += wall;
        state.SetIterationTime(wall * 1e-9);
    }
    const auto calls = static_cast<double>(state.iterations());
    state.counters["cpu_us"] = cpuNs / calls / 1e3;
    state.counters["cpu_per_wall_ppm"] = cpuNs / wallNs * 1e6;
}

bool Install(benchmark::State& state, const standin::control::OperationPlan& plan) {
    standin::control::PlanOperation("AddPackageAsync", plan);
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    const kelvoResult result = kelvoInstallPackage(kPackageUri, nullptr, 0, &errorCode, &errorText);
    std::free(errorText);
    return kelvo::bench::Succeeded(state, result, "kelvoInstallPackage");
}

void NothingToPrepare() {}

void InstallPending(benchmark::State& state) {
    // A first pending call starts what the stand-in starts once (its timer thread), untimed.
    if (!Install(state, kelvo::bench::CompletedPlan(Timing::After, 1))) return;
    const auto plan = kelvo::bench::CompletedPlan(Timing::After, pendingMs);
    double inWaitCpuNs = 0;
    MeasureCalls(state, kelvo::bench::ArmProbeWithCpuClock, [&] {
        const bool installed = Install(state, plan);
        const kelvo::bench::ProbeRecord seen = kelvo::bench::DisarmProbe();
        inWaitCpuNs += static_cast<double>(seen.waitReturnedCpuNs - seen.waitEnteredCpuNs);
        return installed;
    });
    // The CPU time of the calling thread from entering its wait to leaving it, and the rest.
    const double inWaitUs = inWaitCpuNs / static_cast<double>(state.iterations()) / 1e3;
    state.counters["in_wait_cpu_us"] = inWaitUs;
    state.counters["out_of_wait_cpu_us"] = state.counters["cpu_us"] - inWaitUs;
}

void InstallAlreadyFinal(benchmark::State& state) {
    const auto plan = kelvo::bench::CompletedPlan(Timing::AlreadyFinal);
    MeasureCalls(state, NothingToPrepare, [&] { return Install(state, plan); });
}

// The same call after the thread slept for the pending time: what the call costs on caches
// that other work had the time to take over.
void InstallAlreadyFinalAfterSleep(benchmark::State& state) {
    const auto plan = kelvo::bench::CompletedPlan(Timing::AlreadyFinal);
    MeasureCalls(
        state, [] { std::this_thread::sleep_for(std::chrono::milliseconds(pendingMs)); },
        [&] { return Install(state, plan); });
}

// A thread that, each time it is started, sleeps for the pending time and then signals.
template <class Signal>
class DelayedSignal {
public:
    explicit DelayedSignal(Signal signal)
        : signal_(std::move(signal)), thread_([this] { Run(); }) {}
    DelayedSignal(const DelayedSignal&) = delete;
    DelayedSignal& operator=(const DelayedSignal&) = delete;
    ~DelayedSignal() {
        stop_ = true;
        go_.release();
        thread_.join();
    }
    void Start() { go_.release(); }

private:
    void Run() {
        for (;;) {
            go_.acquire();
            if (stop_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(pendingMs));
            signal_();
        }
    }

    Signal signal_;
    std::binary_semaphore go_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The stand-in's wait on its own event, which another thread sets once the time is up.
void StandinWait(benchmark::State& state) {
    const HANDLE event =
        CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
    {
        DelayedSignal setter([event] { kelvo::bench::RealSetEvent(event); });
        MeasureCalls(
            state,
            [&] {
                ResetEvent(event);
                setter.Start();
            },
            [&] { return kelvo::bench::RealWaitForSingleObject(event, 600000) == WAIT_OBJECT_0; });
    }
    CloseHandle(event);
}

// A bare condition-variable wait, woken by another thread once the time is up.
void ConditionVariableWait(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    bool set = false;
    DelayedSignal setter([&] {
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        changed.notify_one();
    });
    MeasureCalls(
        state,
        [&] {
            {
                std::lock_guard lock(mutex);
                set = false;
            }
            setter.Start();
        },
        [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return set; });
            return true;
        });
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    FillCallLog();
    pendingMs = options.quick ? 100 : 1000;
    const int pendingCalls = options.quick ? 1 : 3;
    for (const auto& [name, function] :
         {std::pair<const char*, void (*)(benchmark::State&)>{"idle/install_pending",
                                                              InstallPending},
          {"idle/install_already_final_after_sleep", InstallAlreadyFinalAfterSleep},
          {"idle/standin_wait", StandinWait},
          {"idle/condition_variable_wait", ConditionVariableWait}})
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(pendingCalls)
            ->Repetitions(1)  // each call takes a second: repeating them would take minutes
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idle/install_already_final", InstallAlreadyFinal)
        ->UseManualTime()
        ->MinTime(options.quick ? 0.02 : 0.3)
        ->Unit(benchmark::kMicrosecond);

    AddRatio({"install pending, CPU in its wait / a bare wait on the stand-in's event",
              {"idle/install_pending", "in_wait_cpu_us"},
              {"idle/standin_wait", "cpu_us"}});
    AddRatio({"install pending, CPU in its wait / a bare condition-variable wait",
              {"idle/install_pending", "in_wait_cpu_us"},
              {"idle/condition_variable_wait", "cpu_us"}});
    // Outside its wait the call works on caches that the second of waiting left cold.
    AddRatio({"install pending, CPU outside its wait / the same call after a sleep",
              {"idle/install_pending", "out_of_wait_cpu_us"},
              {"idle/install_already_final_after_sleep", "cpu_us"}});
    AddRatio({"the same call after a sleep / warm, CPU",
              {"idle/install_already_final_after_sleep", "cpu_us"},
              {"idle/install_already_final", "cpu_us"}});
    return true;
}

}  // namespace kelvo::bench

// The virtual clock under many waiters: N threads each make K timed waits on events of their
// own, and every fourth wait is ended by a task scheduled before its deadline. Reports the wall
// time of a run and the clock's wake-ups per advance. Every advance either posts the tasks due
// or times out the waiters whose deadlines it reached, so the wake-ups per advance should stay
// near one whatever N is; a clock that woke every waiter to compare notes would grow with N.
#include <string>
#include <thread>
#include <vector>

#include <platform_sdk.h>

#include "runtime/clock.h"
#include "standin/control.h"
#include "support/figures.h"
#include "support/options.h"

namespace {

namespace control = standin::control;

int waitsPerThread = 200;

// One thread's share: its waits, each on a fresh event.
void WaitInTurn(int thread) {
    for (int k = 0; k < waitsPerThread; ++k) {
        HANDLE event =
            CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
        const auto timeout = static_cast<DWORD>(1 + (thread * 7919 + k * 104729) % 10000);
        if ((thread + k) % 4 == 0)
            standin::clock::Schedule(timeout / 2, [event] { SetEvent(event); });
        WaitForSingleObject(event, timeout);
        CloseHandle(event);
    }
}

void ManyWaiters(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    double advances = 0;
    double wakeUps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        control::ResetKeepingRepository();
        control::UseVirtualClock();
        state.ResumeTiming();
        std::vector<std::thread> running;
        running.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) running.emplace_back(WaitInTurn, t);
        for (std::thread& thread : running) thread.join();
        state.PauseTiming();
        control::WaitForIdle();
        const control::ClockCounts counts = control::ClockCountsSinceReset();
        advances += static_cast<double>(counts.advances);
        wakeUps += static_cast<double>(counts.wakeUps);
        state.ResumeTiming();
    }
    const double waits = static_cast<double>(state.iterations()) * threads * waitsPerThread;
    state.counters["wake_ups_per_advance"] = advances > 0 ? wakeUps / advances : 0;
    state.counters["advances_per_wait"] = advances / waits;
    state.counters["wait_us"] =
        benchmark::Counter(waits, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    if (options.quick) waitsPerThread = 20;
    auto* b = benchmark::RegisterBenchmark("virtual_clock/waiters", ManyWaiters)
                  ->UseRealTime()
                  ->Unit(benchmark::kMillisecond)
                  ->MinTime(options.quick ? 0.01 : 0.5);
    for (const int threads : {2, 4, 8, 16, 32, 64}) b->Arg(threads);
    return true;
}

}  // namespace kelvo::bench

#include "support/platform.h"

#include <algorithm>
#include <cstdio>

namespace kelvo::bench {

void FillCallLog() {
    // The stand-in's cap on its call log (records beyond it are dropped).
    constexpr int kCallLogCap = 1 << 18;
    // Makes 262144 calls, enough to reach the cap even from an empty log.
    for (int i = 0; i < kCallLogCap; ++i) {
        HSTRING empty = nullptr;
        WindowsCreateString(nullptr, 0, &empty);  // logged; the empty string allocates nothing
    }
}

void FreshPlatform() {
    standin::control::Reset();
    FillCallLog();
}

// Clearing first makes room in a log that may be full. Waiting for idle before reading lets calls
// that workers make after `action` has returned be included.
std::vector<std::string> PlatformCallsOf(const std::function<void()>& action) {
    standin::control::ClearCalls();
    action();
    standin::control::WaitForIdle();
    std::vector<std::string> names;
    for (const auto& call : standin::control::Calls()) names.push_back(call.operation);
    standin::control::ClearCalls();
    return names;
}

// Runs both actions for real, the library first. Order counts: the same calls in another sequence
// are a difference. The outcome is only printed, so a mismatch does not stop the program.
void CheckSameCalls(const std::string& what, const std::function<void()>& library,
                    const std::function<void()>& floor, const std::vector<std::string>& ignored) {
    const auto kept = [&ignored](std::vector<std::string> names) {
        std::erase_if(names, [&ignored](const std::string& name) {
            return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
        });
        return names;
    };
    const auto made = kept(PlatformCallsOf(library));
    const auto direct = kept(PlatformCallsOf(floor));
    if (made == direct) {
        std::printf("floor check: %s: the floor makes the library's %zu platform calls\n",
                    what.c_str(), made.size());
        return;
    }
    std::printf("floor check: %s: THE FLOOR DIFFERS from the library\n", what.c_str());
    // The shorter list is padded with "-": five library calls against four of the floor give a
    // last row with "-" on the right.
    for (std::size_t i = 0; i < std::max(made.size(), direct.size()); ++i)
        std::printf("  %3zu %-50s %s\n", i, i < made.size() ? made[i].c_str() : "-",
                    i < direct.size() ? direct[i].c_str() : "-");
}

standin::control::OperationPlan CompletedPlan(standin::control::Timing timing,
                                              std::uint64_t delayMs) {
    standin::control::OperationPlan plan;
    plan.outcome = standin::control::Outcome::Complete;
    plan.timing = timing;
    plan.delayMs = delayMs;
    return plan;
}

void PlanEachIteration(benchmark::State& state, const std::string& operation,
                       const standin::control::OperationPlan& plan) {
    // Google Benchmark fixes max_iterations before the loop starts, and may run the function again
    // with a larger count, so each run plans for its own.
    for (benchmark::IterationCount i = 0; i < state.max_iterations; ++i)
        standin::control::PlanOperation(operation, plan);
}

bool Succeeded(benchmark::State& state, unsigned result, const char* what) {
    if (result == 0) return true;
    state.SkipWithError((std::string(what) + " returned status " + std::to_string(result)).c_str());
    return false;
}

// Any non-negative HRESULT passes, S_FALSE (1) included, while the unsigned overload accepts only
// 0. The type of `result` picks the overload.
bool Succeeded(benchmark::State& state, HRESULT result, const char* what) {
    if (SUCCEEDED(result)) return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s failed with 0x%08X", what, static_cast<unsigned>(result));
    state.SkipWithError(text);
    return false;
}

}  // namespace kelvo::bench

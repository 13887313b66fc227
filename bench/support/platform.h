// The stand-in platform as the benchmarks set it up, and the checks that keep a floor honest.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "standin/control.h"

namespace kelvo::bench {

// A fresh platform whose call log is already full: the log stops growing at its cap, so from
// then on the stand-in's observation costs neither time nor allocations, for the library and
// its floor alike, and the first calls of a run cost what the last ones do.
void FreshPlatform();
void FillCallLog();

// The names of the platform operations that `action` makes, in order (empties the call log).
std::vector<std::string> PlatformCallsOf(const std::function<void()>& action);

// Prints whether `floor` makes exactly the platform calls that `library` makes, leaving out
// the operations named in `ignored`: a floor that drifts from the library is reported, not
// hidden.
void CheckSameCalls(const std::string& what, const std::function<void()>& library,
                    const std::function<void()>& floor,
                    const std::vector<std::string>& ignored = {});

// An operation that ends Completed without doing any work, with the given timing.
standin::control::OperationPlan CompletedPlan(standin::control::Timing timing,
                                              std::uint64_t delayMs = 0);

// Plans `plan` for each iteration of the coming run, before its timed loop starts. A run that
// stops early leaves plans behind, which only a FreshPlatform() drops.
void PlanEachIteration(benchmark::State& state, const std::string& operation,
                       const standin::control::OperationPlan& plan);

// Marks the run failed unless the call succeeded; true when it did.
bool Succeeded(benchmark::State& state, unsigned result, const char* what);
bool Succeeded(benchmark::State& state, HRESULT result, const char* what);

}  // namespace kelvo::bench

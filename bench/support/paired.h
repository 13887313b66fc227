// A figure and its floors measured in turns: each iteration calls every side once, in an order
// that rotates from one iteration to the next, so that the noise of a shared machine (other
// work, frequency changes) falls on all sides alike and their ratios hold even where absolute
// times move by half within seconds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kelvo::bench {

struct Side {
    std::string name;                     // the counters' prefix
    std::function<bool()> call;           // timed; false stops the run (after SkipWithError)
    std::function<void()> after = [] {};  // untimed, after each call (releasing what it made)
};

// Reports per side: "<name>_ns", the median time of one call; "<name>_allocs", the heap
// allocations per call; "<name>_held", the heap blocks per call still alive when it returned
// (what it handed over; negative when it released more than it made, as when a worker lets
// go of blocks of an earlier call). The run's own time is the first side's.
void RunInTurns(benchmark::State& state, const std::vector<Side>& sides);

}  // namespace kelvo::bench

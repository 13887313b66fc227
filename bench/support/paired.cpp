/*
 * Times several callables against each other within one benchmark, keeping a tally of times,
 * allocations and held blocks for each and turning the tallies into counters after the loop. The
 * run's own time is passed by SetIterationTime, so the benchmark needs to be registered with
 * UseManualTime.
 */
#include "support/paired.h"

#include "support/allocation_count.h"
#include "support/clocks.h"
#include "support/samples.h"

namespace kelvo::bench {
namespace {

struct Tally {
    explicit Tally(std::size_t expected) : times(expected) {}
    Samples times;
    std::uint64_t allocations = 0;
    std::int64_t held = 0;
};

// Signed: a call may release more blocks than it makes (blocks that an earlier call, or a
// worker, made), and the difference of two unsigned counts would then wrap.
std::int64_t HeldBlocks() {
    return static_cast<std::int64_t>(ProcessAllocations()) -
           static_cast<std::int64_t>(ProcessReleases());
}

}  // namespace

void RunInTurns(benchmark::State& state, const std::vector<Side>& sides) {
    const auto expected = static_cast<std::size_t>(state.max_iterations);
    std::vector<Tally> tallies(sides.size(), Tally(expected));
    const CountingAllocations counting;
    std::size_t first = 0;
    for (auto _ : state) {
        double firstSideSeconds = 0;
        for (std::size_t turn = 0; turn < sides.size(); ++turn) {
            // With three sides and `first` at 1 the order is 1, 2, 0; the next iteration starts at
            // 2.
            const std::size_t index = (first + turn) % sides.size();
            const std::uint64_t allocationsBefore = ProcessAllocations();
            const std::int64_t heldBefore = HeldBlocks();
            // The clock is read last before the call and first after it, which keeps the cost of
            // reading the counts out of the time.
            const std::int64_t startNs = SteadyNowNs();
            const bool succeeded = sides[index].call();
            const std::int64_t elapsedNs = SteadyNowNs() - startNs;
            Tally& tally = tallies[index];
            tally.held += HeldBlocks() - heldBefore;
            tally.allocations += ProcessAllocations() - allocationsBefore;
            // Added after both counts are read, because storing a sample may itself allocate.
            tally.times.Add(static_cast<double>(elapsedNs));
            // Runs even after a failed call, so that whatever it made can be released before the
            // loop is left. A failed run sets no counters.
            sides[index].after();
            if (!succeeded) return;
            // Side 0 supplies the iteration's time whichever turn it had.
            if (index == 0) firstSideSeconds = static_cast<double>(elapsedNs) * 1e-9;
        }
        state.SetIterationTime(firstSideSeconds);
        first = (first + 1) % sides.size();
    }
    const auto calls = static_cast<double>(state.iterations());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        state.counters[sides[i].name + "_ns"] = tallies[i].times.Quantile(0.5);
        state.counters[sides[i].name + "_allocs"] =
            static_cast<double>(tallies[i].allocations) / calls;
        state.counters[sides[i].name + "_held"] = static_cast<double>(tallies[i].held) / calls;
    }
}

}  // namespace kelvo::bench

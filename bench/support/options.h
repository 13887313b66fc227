// What every benchmark program shares: its own command-line option and its registration hook.
#pragma once

namespace kelvo::bench {

struct Options {
    // --short: a smoke run of a few seconds for CI; smaller sizes and fewer iterations, and no
    // figure worth quoting.
    bool quick = false;
};

// Defined by each program: registers its benchmarks and declares its ratios; false (after
// saying why) when the platform could not be set up for them.
bool RegisterBenchmarks(const Options& options);

}  // namespace kelvo::bench

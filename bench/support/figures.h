// The figures a benchmark program reports beside Google Benchmark's own table: each a
// measure of one benchmark divided by the same measure of its floor, both from this run.
// Machines are shared and noisy, so absolute times move between runs; the ratios hold.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kelvo::bench {

// What is read of a run: its real time per iteration (in nanoseconds), or one of its counters.
// With --benchmark_repetitions, the median over the repetitions is read.
struct Measure {
    std::string benchmark;  // "<name>[/<args>][/threads:<n>]" as registered
    std::string counter;    // empty: real time per iteration
};

struct Comparison {
    std::string label;
    Measure figure;
    Measure floor;
    double floorScale = 1;  // the floor is floorScale times its measure (N threads x one)
    double per = 1;         // a difference is shown divided by this (per user, say)
};

// Declares a ratio, figure / floor, to print after the run; benchmarks left out by a filter
// print "n/a".
void AddRatio(Comparison ratio);

// Declares a difference, (figure - floor) / per, to print after the ratios: what the library
// adds to the platform's own share (allocations per call, say).
void AddDifference(Comparison difference);

// Google Benchmark's console table, then the ratios.
class FigureReporter final : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only, so that logs stay plain text.
    FigureReporter();

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Writes every ratio and difference as one JSON object, {"ratios": {label: value},
    // "differences": {label: value}}, null where a figure is missing. False when the file
    // cannot be written.
    bool WriteJson(const std::string& path) const;

    // Whether a run stopped with an error (the program then fails).
    bool AnyFailed() const noexcept { return failed_; }

private:
    void PrintComparisons(const char* title, const std::vector<Comparison>& comparisons,
                          bool difference) const;
    struct Values {
        std::optional<double> figure, floor, result;
    };
    Values Evaluate(const Comparison& comparison, bool difference) const;

    std::map<std::string, Run> runs_;     // the last iteration run of each benchmark
    std::map<std::string, Run> medians_;  // its median over repetitions, when repeated
    bool failed_ = false;
};

// "1 user", "10 users": a count with its noun for labels.
std::string Counted(std::int64_t count, const std::string& noun);

// The name under which a run is found by a Measure.
std::string KeyOf(const benchmark::BenchmarkReporter::Run& run);

}  // namespace kelvo::bench

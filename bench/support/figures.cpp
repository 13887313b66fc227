/*
 * Gathers the declared comparisons in two process-wide lists and works them out from the runs that
 * Google Benchmark reports. ReportRuns files each iteration run and median under its KeyOf name,
 * and Finalize prints the comparisons once all runs are in. WriteJson evaluates the same lists
 * again, so it belongs after the run. A comparison finds its data only if its benchmark name
 * equals the key exactly.
 */
#include "support/figures.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace kelvo::bench {
namespace {

// A function-local static is built on first use, so a declaration made during static
// initialisation would work too.
std::vector<Comparison>& Ratios() {
    static std::vector<Comparison> ratios;
    return ratios;
}

std::vector<Comparison>& Differences() {
    static std::vector<Comparison> differences;
    return differences;
}

// The factor that turns a time in `unit` into nanoseconds: 2.5 in microseconds becomes 2500.
double NanosecondsPer(benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kNanosecond:
            return 1;
    }
    return 1;
}

using Runs = std::map<std::string, benchmark::BenchmarkReporter::Run>;

// Prefers the median and falls back to the last iteration run. An absent benchmark, a run with an
// error or an unknown counter gives no value, which later shows as "n/a" or null.
std::optional<double> Read(const Runs& runs, const Runs& medians, const Measure& measure) {
    const benchmark::BenchmarkReporter::Run* run = nullptr;
    if (const auto median = medians.find(measure.benchmark); median != medians.end())
        run = &median->second;
    else if (const auto last = runs.find(measure.benchmark); last != runs.end())
        run = &last->second;
    if (run == nullptr || run->error_occurred) return std::nullopt;
    // The adjusted time is already per iteration but in the run's own unit, so runs registered
    // with different units become comparable only after this conversion.
    if (measure.counter.empty()) return run->GetAdjustedRealTime() * NanosecondsPer(run->time_unit);
    const auto counter = run->counters.find(measure.counter);
    if (counter == run->counters.end()) return std::nullopt;
    return counter->second.value;
}

std::string Describe(const Measure& measure) {
    return measure.benchmark + (measure.counter.empty() ? " time" : " " + measure.counter);
}

// Values keep four significant digits, six for large counts, whatever their size.
std::string Format(std::optional<double> value) {
    if (!value) return "n/a";
    char text[32];
    // 123456 prints in full, where four digits would give 1.235e+05; from a million on the
    // exponent form returns, and 12.3456 prints as 12.35.
    std::snprintf(text, sizeof text, *value >= 1e4 && *value < 1e6 ? "%.6g" : "%.4g", *value);
    return text;
}

}  // namespace

void AddRatio(Comparison ratio) {
    Ratios().push_back(std::move(ratio));
}

void AddDifference(Comparison difference) {
    Differences().push_back(std::move(difference));
}

std::string Counted(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Joins only name, arguments and threads, as in "Install/8/threads:4". Other parts of a run's
// name, such as a fixed iteration count or minimum time, are left out, so a Measure must not
// include them.
std::string KeyOf(const benchmark::BenchmarkReporter::Run& run) {
    std::string key = run.run_name.function_name;
    for (const std::string* part : {&run.run_name.args, &run.run_name.threads})
        if (!part->empty()) key += "/" + *part;
    return key;
}

FigureReporter::FigureReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    // Of the aggregates over repetitions, the table shows the median, which the ratios use.
    std::vector<Run> shown;
    // With three repetitions the table gets the three iteration rows and the median, but not the
    // mean or the deviation.
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
            shown.push_back(run);
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    for (const Run& run : runs) {
        failed_ = failed_ || run.error_occurred;
        // A later repetition replaces the earlier one under the same key; the median has its own
        // map, so neither overwrites the other.
        if (run.run_type == Run::RT_Iteration)
            runs_.insert_or_assign(KeyOf(run), run);
        else if (run.aggregate_name == "median")
            medians_.insert_or_assign(KeyOf(run), run);
    }
}

// Comparisons wait until here because a figure and its floor may come from different benchmarks,
// reported in separate batches.
void FigureReporter::Finalize() {
    ConsoleReporter::Finalize();
    PrintComparisons("Ratios to their floors, measured in this run (times in ns)", Ratios(), false);
    PrintComparisons("What the library adds to its floor", Differences(), true);
    std::fflush(stdout);
}

// With a figure of 1200, a floor of 100 and floorScale 4, the floor becomes 400 and the ratio 3;
// as a difference with per 10 the result is (1200 - 400) / 10 = 80. A zero floor rules out a ratio
// but not a difference. The floor handed back is the scaled one.
FigureReporter::Values FigureReporter::Evaluate(const Comparison& comparison,
                                                bool difference) const {
    Values values;
    values.figure = Read(runs_, medians_, comparison.figure);
    values.floor = Read(runs_, medians_, comparison.floor);
    if (values.floor) *values.floor *= comparison.floorScale;
    if (values.figure && values.floor && (difference || *values.floor != 0))
        values.result = difference ? (*values.figure - *values.floor) / comparison.per
                                   : *values.figure / *values.floor;
    return values;
}

bool FigureReporter::WriteJson(const std::string& path) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const auto write = [this, file](const char* key, const std::vector<Comparison>& comparisons,
                                    bool difference) {
        std::fprintf(file, "\"%s\": {", key);
        const char* separator = "";
        for (const Comparison& comparison : comparisons) {
            std::string label;
            for (const char c : comparison.label) {
                // A quote or backslash in a label would otherwise end or alter the JSON string.
                if (c == '"' || c == '\\') label += '\\';
                label += c;
            }
            const std::optional<double> result = Evaluate(comparison, difference).result;
            // JSON has no notation for infinity or NaN, so those become null like a missing
            // result.
            if (result && std::isfinite(*result))
                std::fprintf(file, "%s\"%s\": %.6g", separator, label.c_str(), *result);
            else
                std::fprintf(file, "%s\"%s\": null", separator, label.c_str());
            separator = ", ";
        }
        std::fprintf(file, "}");
    };
    std::fprintf(file, "{");
    write("ratios", Ratios(), false);
    std::fprintf(file, ", ");
    write("differences", Differences(), true);
    std::fprintf(file, "}\n");
    // Closing writes out what stdio still buffers, so a failure of that last write is reported as
    // well.
    return std::fclose(file) == 0;
}

void FigureReporter::PrintComparisons(const char* title, const std::vector<Comparison>& comparisons,
                                      bool difference) const {
    if (comparisons.empty()) return;
    std::printf("\n%s:\n", title);
    for (const Comparison& comparison : comparisons) {
        // The floor here is already scaled, so a line can read "floor 4 x B time = 400" where B
        // itself took 100.
        const auto [figure, floor, result] = Evaluate(comparison, difference);
        const std::string shown = result ? Format(result) + (difference ? "" : "x") : "n/a";
        const std::string scale =
            comparison.floorScale != 1 ? Format(comparison.floorScale) + " x " : "";
        std::printf("  %-60s %9s  (%s = %s; floor %s%s = %s)\n", comparison.label.c_str(),
                    shown.c_str(), Describe(comparison.figure).c_str(), Format(figure).c_str(),
                    scale.c_str(), Describe(comparison.floor).c_str(), Format(floor).c_str());
    }
}

}  // namespace kelvo::bench

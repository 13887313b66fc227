// The main of every benchmark program: Google Benchmark's flags, then the program's own
// (--short), a fresh stand-in platform, the program's benchmarks, and the ratio table.
#include <cstdio>
#include <cstring>

#include "standin/control.h"
#include "support/figures.h"
#include "support/options.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvo::bench::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            options.quick = true;
        } else {
            std::fprintf(stderr, "%s: unknown argument %s (besides --benchmark_*: --short)\n",
                         argv[0], argv[i]);
            return 2;
        }
    }
    standin::control::Reset();
    if (!kelvo::bench::RegisterBenchmarks(options)) return 1;
    kelvo::bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.AnyFailed() ? 1 : 0;
}

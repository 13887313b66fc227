// The main of every benchmark program: Google Benchmark's flags, then the program's own
// (--short, --json=<file>), a fresh stand-in platform, the program's benchmarks, and the ratio
// table.
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/control.h"
#include "support/figures.h"
#include "support/options.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvo::bench::Options options;
    std::string json;
    constexpr char kJson[] = "--json=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            options.quick = true;
        } else if (std::strncmp(argv[i], kJson, sizeof kJson - 1) == 0) {
            json = argv[i] + sizeof kJson - 1;
        } else {
            std::fprintf(stderr,
                         "%s: unknown argument %s (besides --benchmark_*: --short, "
                         "--json=<file>)\n",
                         argv[0], argv[i]);
            return 2;
        }
    }
    standin::control::Reset();
    if (!kelvo::bench::RegisterBenchmarks(options)) return 1;
    kelvo::bench::FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!json.empty() && !reporter.WriteJson(json)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], json.c_str());
        return 1;
    }
    return reporter.AnyFailed() ? 1 : 0;
}

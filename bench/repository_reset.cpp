// The stand-in's Reset as the fuzz targets use it, once per input: alone, and with the little
// that an input then does (one package put on the machine and looked up). The repository is in
// memory, as in the suites.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "standin/control.h"

namespace {

void Reset(benchmark::State& state) {
    for (auto _ : state) standin::control::Reset();
}
BENCHMARK(Reset);

void ResetAndOnePackage(benchmark::State& state) {
    standin::control::PackageSeed seed;
    seed.name = u"Contoso.Fuzzed";
    seed.publisher = u"CN=Dave";
    seed.registeredFor = {standin::control::kDefaultCurrentUser};
    for (auto _ : state) {
        standin::control::Reset();
        const std::u16string fullName = standin::control::SeedPackage(seed);
        if (!standin::control::IsOnMachine(fullName)) state.SkipWithError("the package is gone");
    }
}
BENCHMARK(ResetAndOnePackage);

}  // namespace

int main(int argc, char** argv) {
    ::unsetenv("KELVO_STANDIN_REPOSITORY");  // a file it names would be emptied
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

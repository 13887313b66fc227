// Many callers: 1 to 16 threads, each installing its own packages on the stand-in, and the
// throughput against one thread's times the thread count. The library takes no lock and
// shares nothing between calls; what does not scale is the stand-in's, and two more runs
// show where: installs whose operation is planned to complete without any deployment work,
// and the repository alone (one SQLite connection behind one mutex).
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kelvo.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/package_builder.h"
#include "support/platform.h"
#include "support/test_certificates.h"

namespace {

using standin::control::Timing;

constexpr int kMostThreads = 16;
constexpr int kPackagesPerThread = 2;

struct ThreadPackages {
    std::vector<std::u16string> uris;       // the package files' file: URIs
    std::vector<std::u16string> fullNames;  // as the repository names them once installed
};

std::unique_ptr<kelvo::testing::ScratchDirectory> directory;
std::vector<ThreadPackages> packagesOf;  // by thread index

std::u16string Utf16(const std::string& ascii) {
    return {ascii.begin(), ascii.end()};
}

void WritePackages() {
    directory = std::make_unique<kelvo::testing::ScratchDirectory>();
    packagesOf.resize(kMostThreads);
    for (int thread = 0; thread < kMostThreads; ++thread) {
        for (int k = 0; k < kPackagesPerThread; ++k) {
            kelvo::testing::PackageSpec description;
            description.name =
                "Contoso.Caller" + std::to_string(thread) + ".App" + std::to_string(k);
            description.publisher = "CN=Contoso Benchmarks";
            const std::string path = kelvo::testing::WritePackage(description, directory->path());
            packagesOf[thread].uris.push_back(Utf16(kelvo::testing::FileUri(path)));
        }
    }
}

// Every package is installed once before the runs, so that each timed install is the same
// work: reading the file and registering the package again for the caller.
bool InstallEveryPackageOnce() {
    for (ThreadPackages& packages : packagesOf) {
        for (const std::u16string& uri : packages.uris) {
            std::uint32_t errorCode = 0;
            kelvoChar* errorText = nullptr;
            const kelvoResult result =
                kelvoInstallPackage(uri.c_str(), nullptr, 0, &errorCode, &errorText);
            std::free(errorText);
            if (result != KELVO_SUCCESS) {
                std::printf("the first install of a package failed with status %u, 0x%08X\n",
                            result, errorCode);
                return false;
            }
        }
    }
    return true;
}

void Install(benchmark::State& state, bool planned) {
    const ThreadPackages& own = packagesOf.at(static_cast<std::size_t>(state.thread_index()));
    std::size_t next = 0;
    for (auto _ : state) {
        if (planned)
            standin::control::PlanOperation("AddPackageAsync",
                                            kelvo::bench::CompletedPlan(Timing::Worker));
        std::uint32_t errorCode = 0;
        kelvoChar* errorText = nullptr;
        const kelvoResult result =
            kelvoInstallPackage(own.uris[next].c_str(), nullptr, 0, &errorCode, &errorText);
        std::free(errorText);
        if (!kelvo::bench::Succeeded(state, result, "kelvoInstallPackage")) return;
        next = (next + 1) % own.uris.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void InstallPackages(benchmark::State& state) {
    Install(state, false);
}

void InstallCompleted(benchmark::State& state) {
    Install(state, true);
}

// One repository query per iteration, through a control that does nothing else.
void Repository(benchmark::State& state) {
    const std::u16string& fullName =
        packagesOf.at(static_cast<std::size_t>(state.thread_index())).fullNames.front();
    for (auto _ : state) {
        if (!standin::control::IsOnMachine(fullName)) {
            state.SkipWithError("an installed package is not on the machine");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The full names, for the repository run: the platform's name of each caller's first package.
void NoteFullNames() {
    for (int thread = 0; thread < kMostThreads; ++thread) {
        const std::u16string name = Utf16("Contoso.Caller" + std::to_string(thread) + ".App0");
        PACKAGE_ID id{};
        id.name = const_cast<PWSTR>(name.c_str());
        id.publisher = const_cast<PWSTR>(u"CN=Contoso Benchmarks");
        id.version.Version = 1ull << 48;  // 1.0.0.0
        id.processorArchitecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
        char16_t buffer[256];
        UINT32 length = 256;
        if (PackageFullNameFromId(&id, &length, buffer) == 0)
            packagesOf[thread].fullNames.emplace_back(buffer);
    }
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    WritePackages();
    // The packages are signed by certificates the test root issued.
    standin::control::TrustCertificate(
        kelvo::testing::CertificateDer(*kelvo::testing::TestRootCertificate()));
    if (!InstallEveryPackageOnce()) return false;
    NoteFullNames();
    for (const ThreadPackages& packages : packagesOf)
        if (packages.fullNames.empty() || !standin::control::IsOnMachine(packages.fullNames[0])) {
            std::printf("the installed packages are not found in the repository\n");
            return false;
        }
    FillCallLog();

    const double minTime = options.quick ? 0.05 : 0.5;
    const std::vector<int> threadCounts = {1, 2, 4, 8, 16};
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> runs[] = {
        {"many/install", InstallPackages},
        {"many/install_completed_without_work", InstallCompleted},
        {"many/repository_query", Repository}};
    for (const auto& [name, function] : runs) {
        auto* b = benchmark::RegisterBenchmark(name, function)->UseRealTime()->MinTime(minTime);
        for (const int threads : threadCounts) b->Threads(threads);
    }
    for (const auto& [name, function] : runs) {
        for (const int threads : threadCounts) {
            if (threads == 1) continue;
            const std::string key = std::string(name) + "/threads:" + std::to_string(threads);
            AddRatio({std::string(name) + ", " + std::to_string(threads) +
                          " threads / 1 thread x " + std::to_string(threads),
                      {key, "items_per_second"},
                      {std::string(name) + "/threads:1", "items_per_second"},
                      static_cast<double>(threads)});
        }
    }
    return true;
}

}  // namespace kelvo::bench

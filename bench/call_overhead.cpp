// The overhead of a whole call. kelvoInstallPackage on an operation that is already final
// (nothing waits, nothing runs elsewhere) against the platform calls it makes, issued
// directly; and the two name compositions against the platform's routines with a ready
// identity record, looked up as the library must look them up (and, for information, linked). Heap
// allocations per call are counted for both sides.
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "kelvo.h"
#include "support/direct_calls.h"
#include "support/direct_install.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/paired.h"
#include "support/platform.h"

namespace {

using kelvo::bench::kPackageUri;
using kelvo::bench::UriFactories;
using standin::control::Timing;

// The install runs pass a prefix of this list, and the largest run registered below takes all
// eight.
constexpr const kelvoChar* kDependencyUris[] = {
    u"file:///opt/packages/framework-a.msix", u"file:///opt/packages/framework-b.msix",
    u"file:///opt/packages/framework-c.msix", u"file:///opt/packages/framework-d.msix",
    u"file:///opt/packages/framework-e.msix", u"file:///opt/packages/framework-f.msix",
    u"file:///opt/packages/framework-g.msix", u"file:///opt/packages/framework-h.msix"};

// The first `count` dependency texts, null-terminated.
std::vector<const kelvoChar*> Dependencies(std::int64_t count) {
    // The range is cut by pointer arithmetic, so count has to lie between 0 and 8. With 3 it
    // copies framework-a, framework-b and framework-c.
    std::vector<const kelvoChar*> texts(kDependencyUris, kDependencyUris + count);
    // The terminator also makes a count of 0 a one-element list, so the library then gets an empty
    // list and not a null pointer.
    texts.push_back(nullptr);
    return texts;
}

// One timed call of the library. The error text belongs to the caller and is released on success
// and failure alike; it starts as null, which free accepts.
bool LibraryInstall(benchmark::State& state, const kelvoChar* const* dependencies) {
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    const kelvoResult result =
        kelvoInstallPackage(kPackageUri, dependencies, 0, &errorCode, &errorText);
    std::free(errorText);
    return kelvo::bench::Succeeded(state, result, "kelvoInstallPackage");
}

// The direct install of an operation that is already final: the platform has let go of its
// handler by the time it returns.
HRESULT DirectFinalInstall(const kelvoChar* const* dependencies, UriFactories factories) {
    // A slot of its own for each call, so that Released answers for this operation and not for an
    // earlier one.
    kelvo::bench::HandlerSlot slot;
    const HRESULT hr = kelvo::bench::DirectInstall(dependencies, factories, slot);
    if (FAILED(hr)) return hr;
    return slot.Released() ? hr : E_UNEXPECTED;  // the operation was not final
}

// The identity record both sides name; the library parses its version and architecture.
constexpr kelvoChar kName[] = u"Contoso.Installer.App";
constexpr kelvoChar kPublisher[] = u"CN=Contoso Software, O=Contoso Corporation, C=US";
// Has to agree with the packed version in ReadyRecord, or the two sides would compose different
// names.
constexpr kelvoChar kVersion[] = u"1.2.3.4";
constexpr kelvoChar kArchitecture[] = u"x64";
constexpr kelvoChar kResourceId[] = u"";
// Counted in characters, not bytes, and used both as the array size and as the length handed in.
constexpr UINT32 kBufferLength = 256;

// The record holds pointers, not copies. They point at the constant arrays above, which live as
// long as the program, so the returned record stays usable. The casts are there because the fields
// are declared as pointers to writable text; fields not set here stay zero or null.
PACKAGE_ID ReadyRecord() {
    PACKAGE_ID id{};
    id.name = const_cast<PWSTR>(kName);
    id.publisher = const_cast<PWSTR>(kPublisher);
    id.resourceId = const_cast<PWSTR>(kResourceId);
    id.version.Version = 1ull << 48 | 2ull << 32 | 3ull << 16 | 4ull;
    id.processorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    return id;
}

// The library's call, its platform calls as it makes them, and the fewest platform calls the
// request needs (one URI factory), in turns.
void Install(benchmark::State& state, UriFactories librarysWay) {
    // Built once, before the turns, so that no side is charged for it. The sides below refer to
    // it, which holds because they run before this function returns.
    const auto dependencies = Dependencies(state.range(0));
    // Every side's operation is already final: one plan per call, used in any order.
    for (int side = 0; side < 3; ++side)
        kelvo::bench::PlanEachIteration(state, "AddPackageAsync",
                                        kelvo::bench::CompletedPlan(Timing::AlreadyFinal));
    // Makes one side for each way of fetching the factory. The inner lambda copies factories
    // because that parameter is gone by the time the side runs; state and dependencies outlive it
    // and are taken by reference.
    const auto direct = [&](UriFactories factories) {
        return [&state, &dependencies, factories] {
            return kelvo::bench::Succeeded(
                state, DirectFinalInstall(dependencies.data(), factories), "the direct install");
        };
    };
    // The side names come back in RegisterBenchmarks with _ns and _allocs appended, so a name
    // changed here has to be changed there too.
    kelvo::bench::RunInTurns(
        state, {{"library", [&] { return LibraryInstall(state, dependencies.data()); }},
                {"platform_calls", direct(librarysWay)},
                {"fewest_calls", direct(UriFactories::PerCall)}});
    if (state.error_occurred()) kelvo::bench::FreshPlatform();  // drops the unused plans
}

using NameRoutine = LONG(WINAPI*)(const PACKAGE_ID*, UINT32*, PWSTR);

// The routine called as the library must call it: found in kernel32 on every call (the library
// keeps nothing between calls), then called with a ready record. The like-for-like floor.
LONG LookedUpCall(const char* routineName, const PACKAGE_ID& id, kelvoChar* buffer) {
    const HMODULE kernel32 = GetModuleHandleW(u"kernel32.dll");
    const auto routine = reinterpret_cast<NameRoutine>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, routineName)));
    if (routine == nullptr) return ERROR_MOD_NOT_FOUND;
    UINT32 length = kBufferLength;
    return routine(&id, &length, buffer);
}

// The library's name composition against the routine looked up as the library does, and, for
// information, the bare routine linked directly; in turns.
template <class Library>
void NameComposition(benchmark::State& state, const char* routineName, NameRoutine bare,
                     const PACKAGE_ID& id, Library library) {
    kelvoChar buffer[kBufferLength];
    const auto answered = [&state, routineName](LONG answer) {
        return kelvo::bench::Succeeded(state, static_cast<unsigned>(answer), routineName);
    };
    kelvo::bench::RunInTurns(state, {{"library",
                                      [&] {
                                          const kelvoResult result = library(buffer);
                                          benchmark::DoNotOptimize(buffer);
                                          return kelvo::bench::Succeeded(state, result,
                                                                         "the library");
                                      }},
                                     {"looked_up",
                                      [&] {
                                          const LONG answer = LookedUpCall(routineName, id, buffer);
                                          benchmark::DoNotOptimize(buffer);
                                          return answered(answer);
                                      }},
                                     {"routine", [&] {
                                          UINT32 length = kBufferLength;
                                          const LONG answer = bare(&id, &length, buffer);
                                          benchmark::DoNotOptimize(buffer);
                                          return answered(answer);
                                      }}});
}

void FullName(benchmark::State& state) {
    NameComposition(state, "PackageFullNameFromId", PackageFullNameFromId, ReadyRecord(),
                    [](kelvoChar* buffer) {
                        std::uint32_t length = kBufferLength;
                        return kelvoGetPackageFullName(kName, kVersion, kArchitecture, kPublisher,
                                                       kResourceId, buffer, &length);
                    });
}

void FamilyName(benchmark::State& state) {
    PACKAGE_ID id = ReadyRecord();
    id.version.Version = 0;  // the family name has no version
    NameComposition(state, "PackageFamilyNameFromId", PackageFamilyNameFromId, id,
                    [](kelvoChar* buffer) {
                        std::uint32_t length = kBufferLength;
                        return kelvoGetPackageFamilyName(kName, kArchitecture, kPublisher,
                                                         kResourceId, buffer, &length);
                    });
}

// Words for the floor check's output. There is no default case, so a compiler that warns about
// unhandled enumerators will point here when one is added; the empty text is left for values
// outside the enumeration.
const char* NameOf(UriFactories factories) {
    switch (factories) {
        case UriFactories::PerUri:
            return "one URI factory per URI";
        case UriFactories::PerList:
            return "one URI factory for the package, one for the list";
        case UriFactories::PerCall:
            return "one URI factory per call";
    }
    return "";
}

// The way of fetching the factory whose platform calls are the library's, checked against the
// call log with three dependencies; PerUri when none matches (the check then prints the diff).
UriFactories LibrarysWay() {
    // Three dependencies tell the ways apart: one factory per URI makes 4, one for the package and
    // one for the list makes 2, one per call makes 1. With a single dependency the first two would
    // both make 2.
    const auto dependencies = Dependencies(3);
    const auto library = [&] {
        // The plan is made inside the lambda, so each run of it brings its own operation that is
        // already final.
        standin::control::PlanOperation("AddPackageAsync",
                                        kelvo::bench::CompletedPlan(Timing::AlreadyFinal));
        std::uint32_t errorCode = 0;
        kelvoChar* errorText = nullptr;
        kelvoInstallPackage(kPackageUri, dependencies.data(), 0, &errorCode, &errorText);
        std::free(errorText);
    };
    const auto made = kelvo::bench::PlatformCallsOf(library);
    for (const UriFactories way :
         {UriFactories::PerUri, UriFactories::PerList, UriFactories::PerCall}) {
        const auto direct = kelvo::bench::PlatformCallsOf([&] {
            standin::control::PlanOperation("AddPackageAsync",
                                            kelvo::bench::CompletedPlan(Timing::AlreadyFinal));
            DirectFinalInstall(dependencies.data(), way);
        });
        // What is compared is the recorded calls themselves, not just how many there are. The
        // first way that matches is taken.
        if (direct == made) {
            std::printf(
                "floor check: the library's install makes %zu platform calls with three "
                "dependencies: %s\n",
                made.size(), NameOf(way));
            return way;
        }
    }
    kelvo::bench::CheckSameCalls("install with three dependencies", library, [&] {
        standin::control::PlanOperation("AddPackageAsync",
                                        kelvo::bench::CompletedPlan(Timing::AlreadyFinal));
        DirectFinalInstall(dependencies.data(), UriFactories::PerUri);
    });
    // Registration goes on even without a match; the platform_calls side then fetches one factory
    // per URI.
    return UriFactories::PerUri;
}

// Both sides compose the same name.
void CheckSameNames() {
    kelvoChar library[kBufferLength];
    kelvoChar routine[kBufferLength];
    std::uint32_t libraryLength = kBufferLength;
    UINT32 routineLength = kBufferLength;
    const PACKAGE_ID id = ReadyRecord();
    // The order matters: the buffers start uninitialized, and the comparison reads them only after
    // both calls have succeeded. A call that fails is therefore also reported as differing names.
    const bool same =
        kelvoGetPackageFullName(kName, kVersion, kArchitecture, kPublisher, kResourceId, library,
                                &libraryLength) == KELVO_SUCCESS &&
        PackageFullNameFromId(&id, &routineLength, routine) == 0 &&
        std::u16string(library) == std::u16string(routine);
    std::printf("floor check: full name: %s\n",
                same ? "the library and the routine compose the same name" : "NAMES DIFFER");
}

}  // namespace

namespace kelvo::bench {

bool RegisterBenchmarks(const Options& options) {
    const UriFactories librarysWay = LibrarysWay();
    CheckSameNames();
    FreshPlatform();

    const double minTime = options.quick ? 0.02 : 0.2;
    benchmark::RegisterBenchmark("overhead/install", Install, librarysWay)
        ->ArgName("dependencies")
        ->Arg(0)
        ->Arg(3)
        ->Arg(8)
        ->UseManualTime()
        ->MinTime(minTime);
    benchmark::RegisterBenchmark("overhead/full_name", FullName)->UseManualTime()->MinTime(minTime);
    benchmark::RegisterBenchmark("overhead/family_name", FamilyName)
        ->UseManualTime()
        ->MinTime(minTime);

    for (const int count : {0, 3, 8}) {
        const std::string run = "overhead/install/dependencies:" + std::to_string(count);
        const std::string what = "install, " + std::to_string(count) + " dependencies";
        AddRatio({what + " / its platform calls", {run, "library_ns"}, {run, "platform_calls_ns"}});
        AddRatio(
            {what + " / the fewest platform calls", {run, "library_ns"}, {run, "fewest_calls_ns"}});
    }
    // The goal is against the routine looked up as the library must; the bare routine, linked
    // directly, is information.
    for (const auto& [run, function, routine] :
         {std::tuple{"overhead/full_name", "kelvoGetPackageFullName", "PackageFullNameFromId"},
          std::tuple{"overhead/family_name", "kelvoGetPackageFamilyName",
                     "PackageFamilyNameFromId"}}) {
        AddRatio({std::string(function) + " / " + routine + " looked up",
                  {run, "library_ns"},
                  {run, "looked_up_ns"}});
        AddRatio({std::string(function) + " / bare " + routine + " (information)",
                  {run, "library_ns"},
                  {run, "routine_ns"}});
    }

    for (const int count : {0, 3, 8}) {
        const std::string run = "overhead/install/dependencies:" + std::to_string(count);
        AddDifference({"install, " + std::to_string(count) + " dependencies: allocations per call",
                       {run, "library_allocs"},
                       {run, "platform_calls_allocs"}});
    }
    AddDifference({"kelvoGetPackageFullName: allocations per call",
                   {"overhead/full_name", "library_allocs"},
                   {"overhead/full_name", "looked_up_allocs"}});
    AddDifference({"kelvoGetPackageFamilyName: allocations per call",
                   {"overhead/family_name", "library_allocs"},
                   {"overhead/family_name", "looked_up_allocs"}});
    return true;
}

}  // namespace kelvo::bench

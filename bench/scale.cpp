// How the queries scale. kelvoGetInstalledPackageUsers for packages that 1 to 100 000 users
// have (time per user; the library's own allocations should be one array and one string per
// user), and kelvoIsPackageWithFamilyNameInstalledForCurrentUser over families of 1 to 10 000
// packages; each against the platform calls it makes, issued directly. The repository is
// seeded once per process.
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <crt_heap.h>

#include "kelvo.h"
#include "support/direct_calls.h"
#include "support/figures.h"
#include "support/options.h"
#include "support/paired.h"
#include "support/platform.h"

namespace {

using kelvo::bench::Held;
using kelvo::bench::HeldString;
using kelvo::bench::Length;
namespace abi = kelvo::abi;

// Seed and FamilyNameOf must use the same publisher. The family name is derived from the package
// name and the publisher, so a difference here would make the family queries look for a family
// that was never seeded.
constexpr char16_t kPublisher[] = u"CN=Contoso Benchmarks";

// What was seeded: the full name of the package with N users, the family name of M packages.
std::map<std::int64_t, std::u16string> packageWithUsers;
// Seed fills both maps, and the runs read them with at() under their argument, so an argument that
// was not seeded throws std::out_of_range instead of timing a query for an empty name.
std::map<std::int64_t, std::u16string> familyOfPackages;

// Gives each index its own identifier by varying only the last part: 0 ends in 10000 and 99999
// ends in 109999.
std::string UserSid(std::int64_t n) {
    return "S-1-5-21-1004336348-1177238915-682003330-" + std::to_string(10000 + n);
}

// Lets the platform derive the family name from the name and the publisher. The result is an empty
// string if the platform refuses them.
std::u16string FamilyNameOf(const std::u16string& name) {
    PACKAGE_ID id{};
    // PACKAGE_ID has non-const string fields even for input, hence the casts here and below.
    id.name = const_cast<PWSTR>(name.c_str());
    id.publisher = const_cast<PWSTR>(kPublisher);
    id.processorArchitecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
    char16_t buffer[256];
    // On input this is the buffer's capacity in characters, terminator included.
    UINT32 length = 256;
    if (PackageFamilyNameFromId(&id, &length, buffer) != 0) return {};
    return buffer;
}

// Both lists must be filled before any run or floor check looks a package up. userCounts must be
// non-empty and ascending: its last entry decides how many users are created, and a larger entry
// before it would run past the end of sids.
void Seed(const std::vector<std::int64_t>& userCounts,
          const std::vector<std::int64_t>& familySizes) {
    std::vector<std::string> sids;
    for (std::int64_t n = 0; n < userCounts.back(); ++n) {
        sids.push_back(UserSid(n));
        standin::control::AddUser(sids.back());
    }
    for (const std::int64_t users : userCounts) {
        standin::control::PackageSeed seed;
        const std::string digits = std::to_string(users);
        seed.name = u"Contoso.Shared." + std::u16string(digits.begin(), digits.end());
        seed.publisher = kPublisher;
        // Each package takes the first users of the one shared list, so the sets overlap. With
        // counts 1, 10 and 1000, the first user has all three packages, and the user at index 500
        // has only the last.
        seed.registeredFor.assign(sids.begin(), sids.begin() + users);
        packageWithUsers[users] = standin::control::SeedPackage(seed);
    }
    // The family check asks about the current user, so the families are registered for that user
    // alone and not for the users made above.
    const std::string currentUser = standin::control::CurrentUser();
    for (const std::int64_t packages : familySizes) {
        const std::string digits = std::to_string(packages);
        standin::control::PackageSeed seed;
        seed.name = u"Contoso.Family." + std::u16string(digits.begin(), digits.end());
        seed.publisher = kPublisher;
        seed.registeredFor = {currentUser};
        // Only the version changes between rounds. In a family of 10000, k ends at 9999, which
        // gives version 1.0.0.9999; the third part would first become 1 at k = 65536.
        for (std::int64_t k = 0; k < packages; ++k) {
            // Versions 1.0.k/65536.k%65536: one full name each, all in one family.
            seed.version = 1ull << 48 | static_cast<std::uint64_t>(k / 65536) << 16 |
                           static_cast<std::uint64_t>(k % 65536);
            standin::control::SeedPackage(seed);
        }
        // The version is not part of a family name, so one name computed after the loop stands for
        // all the packages just seeded.
        familyOfPackages[packages] = FamilyNameOf(seed.name);
    }
}

// Releases a null-terminated list: first each string, then the array that holds them. A null list
// is accepted, so a turn that produced nothing can still be released.
void FreeUsers(kelvoChar** users) {
    if (users == nullptr) return;
    for (kelvoChar** slot = users; *slot != nullptr; ++slot) std::free(*slot);
    std::free(users);
}

// Counts up to the terminating null; a null list counts as empty.
std::size_t CountUsers(kelvoChar** users) {
    std::size_t count = 0;
    while (users != nullptr && users[count] != nullptr) ++count;
    return count;
}

// The query's platform calls: the two walks, the second one reading each identifier; with
// `copies`, also the C runtime's array and one _wcsdup copy per identifier, as the library
// hands them to its caller (stored in *copied, for the caller to release).
HRESULT DirectUsers(const std::u16string& fullName, std::size_t& users, kelvoChar*** copied) {
    CoInitialize(nullptr);
    // The holders release what they have on each early return below, so a failing call needs no
    // cleanup of its own.
    HeldString name;
    if (HRESULT hr = WindowsCreateString(fullName.c_str(), fullName.size(), name.Put()); FAILED(hr))
        return hr;
    Held<abi::IPackageManager> manager;
    if (HRESULT hr = kelvo::bench::DirectPackageManager(manager); FAILED(hr)) return hr;
    Held<abi::PackageUserIterable> found;
    if (HRESULT hr = manager->FindUsers(name.Get(), found.Put()); FAILED(hr)) return hr;
    users = 0;
    // The first walk only counts, because the array has to be allocated at its full size before
    // the second walk can fill it.
    if (HRESULT hr = kelvo::bench::DirectWalk(*found.Get(),
                                              [&users](abi::IPackageUserInformation&) {
                                                  ++users;
                                                  return S_OK;
                                              });
        FAILED(hr))
        return hr;
    kelvoChar** slots = nullptr;
    if (copied != nullptr) {
        // One slot more than there are users, for the terminating null: 1000 users take 1001
        // slots. The caller gets the pointer before the second walk, so it can release the list
        // even if that walk fails.
        slots = static_cast<kelvoChar**>(CrtMalloc((users + 1) * sizeof(kelvoChar*)));
        *copied = slots;
        if (slots == nullptr) return E_OUTOFMEMORY;
    }
    std::size_t filled = 0;
    const HRESULT walked =
        kelvo::bench::DirectWalk(*found.Get(), [&](abi::IPackageUserInformation& user) {
            // The string is deleted when the visit ends, and its raw buffer goes with it, so the
            // text has to be copied inside the visit.
            HeldString sid;
            const HRESULT hr = user.get_UserSecurityId(sid.Put());
            const kelvoChar* text = WindowsGetStringRawBuffer(sid.Get(), nullptr);
            // The bound keeps the writes inside the array, and the last slot free, should the
            // second walk meet more users than the first one counted.
            if (slots != nullptr && filled < users) slots[filled++] = _wcsdup(text);
            // Keeps the read of the identifier in the measured work when no copy is made and
            // nothing else uses the text.
            benchmark::DoNotOptimize(text);
            return hr;
        });
    // Written also when the walk stopped early, so that FreeUsers finds the end of the part that
    // was filled.
    if (slots != nullptr) slots[filled] = nullptr;
    return walked;
}

// Counts the current user's packages in a family by walking the whole collection, so its cost
// grows with the size of the family.
HRESULT DirectFamily(const std::u16string& familyName, std::size_t& packages) {
    CoInitialize(nullptr);
    HeldString name;
    if (HRESULT hr = WindowsCreateString(familyName.c_str(), familyName.size(), name.Put());
        FAILED(hr))
        return hr;
    Held<abi::IPackageManager> manager;
    if (HRESULT hr = kelvo::bench::DirectPackageManager(manager); FAILED(hr)) return hr;
    Held<abi::PackageIterable> found;
    // The null user identifier asks for the calling user, the one that Seed registered the
    // families for.
    if (HRESULT hr = manager->FindPackagesByUserSecurityIdPackageFamilyName(nullptr, name.Get(),
                                                                            found.Put());
        FAILED(hr))
        return hr;
    packages = 0;
    return kelvo::bench::DirectWalk(*found.Get(), [&packages](abi::IPackage&) {
        ++packages;
        return S_OK;
    });
}

// The library's list of the package's users into `listed`, checked to hold them all.
bool LibraryUsers(benchmark::State& state, const std::u16string& fullName, std::size_t expected,
                  kelvoChar**& listed) {
    std::uint32_t errorCode = 0;
    kelvoChar* errorText = nullptr;
    const kelvoResult result =
        kelvoGetInstalledPackageUsers(fullName.c_str(), &listed, &errorCode, &errorText);
    // Released before the result is looked at, so that no outcome leaks it; free accepts null.
    std::free(errorText);
    if (!kelvo::bench::Succeeded(state, result, "kelvoGetInstalledPackageUsers")) return false;
    // A list of the wrong length fails the run, since its time would belong to another amount of
    // work. The list stays in `listed` for the release step.
    if (CountUsers(listed) == expected) return true;
    state.SkipWithError("the list does not hold every user");
    return false;
}

// The library's list, the bare platform calls, the platform calls with the copies that the
// library hands over, and the library's list of a package with one user (the cost of a call
// apart from its users), in turns; the caller's release of a list is not timed.
void UsersList(benchmark::State& state) {
    const std::u16string& fullName = packageWithUsers.at(state.range(0));
    // The one-user package is the base of the per-added-user figure, so 1 must be among the seeded
    // counts whatever the argument of this run is.
    const std::u16string& oneUser = packageWithUsers.at(1);
    const auto expected = static_cast<std::size_t>(state.range(0));
    kelvoChar** listed = nullptr;
    kelvoChar** copied = nullptr;
    // Both library turns store their list in the same variable, so each has to release it before
    // the next one overwrites it. Setting it to null keeps a repeated release from freeing a block
    // twice.
    const auto releaseListed = [&] {
        FreeUsers(listed);
        listed = nullptr;
    };
    kelvo::bench::RunInTurns(
        state, {{"library", [&] { return LibraryUsers(state, fullName, expected, listed); },
                 releaseListed},
                {"one_user", [&] { return LibraryUsers(state, oneUser, 1, listed); },
                 releaseListed},
                {"platform_calls",
                 [&] {
                     std::size_t users = 0;
                     return kelvo::bench::Succeeded(state, DirectUsers(fullName, users, nullptr),
                                                    "the direct users query");
                 }},
                {"with_copies",
                 [&] {
                     std::size_t users = 0;
                     return kelvo::bench::Succeeded(state, DirectUsers(fullName, users, &copied),
                                                    "the direct users query");
                 },
                 [&] {
                     FreeUsers(copied);
                     copied = nullptr;
                 }}});
    // The figures below in numbers: with 10 users, a library_ns of 1900 and a one_user_ns of 1000,
    // the time per user is 1900 / 10 = 190 and the time per added user is (1900 - 1000) / 9 = 100.
    const double users = static_cast<double>(state.range(0));
    // The _ns counters have to be in place by now, which is why this follows RunInTurns. A counter
    // that is missing would be created by the lookup and read as 0.
    state.counters["library_ns_per_user"] = state.counters["library_ns"] / users;
    state.counters["platform_calls_ns_per_user"] = state.counters["platform_calls_ns"] / users;
    // The time that each user beyond the first adds, the call's own cost taken out.
    if (users > 1)
        state.counters["library_ns_per_added_user"] =
            (state.counters["library_ns"] - state.counters["one_user_ns"]) / (users - 1);
}

// Times the library's yes-or-no answer against a direct walk over the family. Neither turn keeps
// anything past its end, so there is no release step.
void FamilyCheck(benchmark::State& state) {
    const std::u16string& familyName = familyOfPackages.at(state.range(0));
    const auto expected = static_cast<std::size_t>(state.range(0));
    kelvo::bench::RunInTurns(
        state, {{"library",
                 [&] {
                     // Starts at 0 in every call, so an answer from an earlier turn cannot pass
                     // for this one.
                     std::uint8_t installed = 0;
                     std::uint32_t errorCode = 0;
                     kelvoChar* errorText = nullptr;
                     const kelvoResult result = kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
                         familyName.c_str(), &installed, &errorCode, &errorText);
                     std::free(errorText);
                     if (!kelvo::bench::Succeeded(state, result, "the family check")) return false;
                     if (installed == 1) return true;
                     state.SkipWithError("the family is not found installed");
                     return false;
                 }},
                {"platform_calls", [&] {
                     std::size_t packages = 0;
                     if (!kelvo::bench::Succeeded(state, DirectFamily(familyName, packages),
                                                  "the direct family query"))
                         return false;
                     // The count proves that the walk covered the whole family and did not time a
                     // shorter one.
                     if (packages == expected) return true;
                     state.SkipWithError("the family does not hold every package");
                     return false;
                 }}});
}

// Compares the calls that the library makes with those of the direct versions, which are a fair
// floor only if they do the same platform work. Size 10 is used because it is in both the quick
// and the full lists.
void CheckFloors() {
    const std::u16string& fullName = packageWithUsers.at(10);
    const std::u16string& familyName = familyOfPackages.at(10);
    // Releases all it receives within the call, as the direct version with copies does below, so
    // that releases are part of both sides.
    const auto library = [&] {
        kelvoChar** users = nullptr;
        std::uint32_t errorCode = 0;
        kelvoChar* errorText = nullptr;
        kelvoGetInstalledPackageUsers(fullName.c_str(), &users, &errorCode, &errorText);
        std::free(errorText);
        FreeUsers(users);
    };
    kelvo::bench::CheckSameCalls("users list, without the hand-over copies", library,
                                 [&] {
                                     std::size_t users = 0;
                                     // With null for the copies, DirectUsers allocates no array
                                     // and duplicates no identifier. The two calls named in the
                                     // last argument are the ones that the hand-over adds on the
                                     // library's side.
                                     DirectUsers(fullName, users, nullptr);
                                 },
                                 {"malloc", "_wcsdup"});
    kelvo::bench::CheckSameCalls("users list, with the hand-over copies", library, [&] {
        std::size_t users = 0;
        kelvoChar** copied = nullptr;
        DirectUsers(fullName, users, &copied);
        FreeUsers(copied);
    });
    kelvo::bench::CheckSameCalls(
        "family check",
        [&] {
            std::uint8_t installed = 0;
            std::uint32_t errorCode = 0;
            kelvoChar* errorText = nullptr;
            kelvoIsPackageWithFamilyNameInstalledForCurrentUser(familyName.c_str(), &installed,
                                                                &errorCode, &errorText);
            std::free(errorText);
        },
        [&] {
            std::size_t packages = 0;
            DirectFamily(familyName, packages);
        });
}

}  // namespace

namespace kelvo::bench {

// The order matters: seeding fills the maps, the floor check reads them, and the runs registered
// after it use the same counts as their arguments.
bool RegisterBenchmarks(const Options& options) {
    // Keep these ascending, and keep 1, 10 and 1000 in both lists: UsersList needs the package
    // with 1 user, CheckFloors the one with 10, and the ratios below use 10 and 1000 as their
    // bases.
    const std::vector<std::int64_t> userCounts =
        options.quick ? std::vector<std::int64_t>{1, 10, 1000}
                      : std::vector<std::int64_t>{1, 10, 1000, 100000};
    // CheckFloors looks up the family of 10, so that size has to stay in both lists.
    const std::vector<std::int64_t> familySizes =
        options.quick ? std::vector<std::int64_t>{1, 10, 100}
                      : std::vector<std::int64_t>{1, 10, 100, 1000, 10000};
    const auto seedStart = std::chrono::steady_clock::now();
    Seed(userCounts, familySizes);
    std::printf(
        "seeded %lld users and %zu families in %.1f s\n", static_cast<long long>(userCounts.back()),
        familySizes.size(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - seedStart).count());
    CheckFloors();
    FillCallLog();

    const double minTime = options.quick ? 0.02 : 0.2;
    // With manual time, Google Benchmark uses the time that the run reports itself, which lets the
    // release of the lists stay out of the figure.
    auto* users = benchmark::RegisterBenchmark("scale/users_list", UsersList)
                      ->ArgName("users")
                      ->UseManualTime()
                      ->MinTime(minTime)
                      ->Unit(benchmark::kMicrosecond);
    // Each argument comes back as state.range(0) and is the key into packageWithUsers.
    for (const std::int64_t count : userCounts) users->Arg(count);
    auto* families = benchmark::RegisterBenchmark("scale/family_check", FamilyCheck)
                         ->ArgName("packages")
                         ->UseManualTime()
                         ->MinTime(minTime)
                         ->Unit(benchmark::kMicrosecond);
    for (const std::int64_t count : familySizes) families->Arg(count);

    for (const std::int64_t count : userCounts) {
        // This has to match the start of the name that Google Benchmark builds from the registered
        // name, the argument name and the argument, such as scale/users_list/users:10. Renaming
        // one without the other breaks the link to the counters.
        const std::string run = "scale/users_list/users:" + std::to_string(count);
        const std::string what = "users list, " + Counted(count, "user");
        AddRatio({what + " / its platform calls", {run, "library_ns"}, {run, "platform_calls_ns"}});
        AddRatio({what + " / with the copies it hands over",
                  {run, "library_ns"},
                  {run, "with_copies_ns"}});
    }
    for (const std::int64_t count : userCounts) {
        // 1000 users is the base of these ratios, so its own would only be 1. A ratio near 1
        // elsewhere means that the time grows in step with the users.
        if (count == 1000) continue;
        const std::string run = "scale/users_list/users:" + std::to_string(count);
        AddRatio({"users list, time per user at " + Counted(count, "user") + " / at 1000 users",
                  {run, "library_ns_per_user"},
                  {"scale/users_list/users:1000", "library_ns_per_user"}});
        AddRatio({"its platform calls, per user at " + Counted(count, "user") + " / at 1000",
                  {run, "platform_calls_ns_per_user"},
                  {"scale/users_list/users:1000", "platform_calls_ns_per_user"}});
    }
    for (const std::int64_t count : userCounts) {
        // One user has no per-added-user counter, and 10 users is the base, so a quick run gives
        // this ratio for 1000 users only.
        if (count <= 10) continue;
        const std::string run = "scale/users_list/users:" + std::to_string(count);
        AddRatio({"users list, time per added user at " + Counted(count, "user") + " / at 10 users",
                  {run, "library_ns_per_added_user"},
                  {"scale/users_list/users:10", "library_ns_per_added_user"}});
    }
    for (const std::int64_t count : familySizes) {
        const std::string run = "scale/family_check/packages:" + std::to_string(count);
        AddRatio({"family check, " + Counted(count, "package") + " / its platform calls",
                  {run, "library_ns"},
                  {run, "platform_calls_ns"}});
    }
    for (const std::int64_t count : userCounts) {
        const std::string run = "scale/users_list/users:" + std::to_string(count);
        const std::string what = "users list, " + Counted(count, "user");
        AddDifference({what + ": blocks handed over (users + 1: a string each, the array)",
                       {run, "library_held"},
                       {run, "platform_calls_held"}});
        // The difference is divided by the number of users. One array and a string per user make
        // 11 blocks for 10 users, or 1.1 each, and 1001 blocks for 1000 users, or 1.001 each.
        AddDifference({what + ": allocations per user beyond the bare platform calls",
                       {run, "library_allocs"},
                       {run, "platform_calls_allocs"},
                       1,
                       static_cast<double>(count)});
        // The direct side makes the array and the copies here too, so they cancel out and what is
        // left is the library's own overhead.
        AddDifference({what + ": allocations per call beyond the platform calls and copies",
                       {run, "library_allocs"},
                       {run, "with_copies_allocs"}});
    }
    for (const std::int64_t count : familySizes) {
        const std::string run = "scale/family_check/packages:" + std::to_string(count);
        // The family check hands over no list, so there are no copies to allow for and the plain
        // difference is the library's own.
        AddDifference({"family check, " + Counted(count, "package") + ": allocations per call",
                       {run, "library_allocs"},
                       {run, "platform_calls_allocs"}});
    }
    return true;
}

}  // namespace kelvo::bench

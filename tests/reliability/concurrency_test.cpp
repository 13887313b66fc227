// Many installers at once against one platform: sixteen threads call all twelve functions in
// rounds, with operations that complete, fail, are canceled, run into the ten-minute limit on
// the virtual clock, and complete long after their call returned; then the same threads make
// real deployments of their own package files. Every result is the one the rules give, and
// after each round nothing of any call is left.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "reliability/outputs.h"
#include "reliability/step_model.h"
#include "support/package_builder.h"
#include "support/platform_test.h"

namespace kelvo::reliability {
namespace {

using standin::control::kDefaultCurrentUser;

constexpr int kThreads = 16;

// Ends that come out the same whichever thread meets them and however the threads interleave.
const StepEnd kEnds[] = {StepEnd::Completes,        StepEnd::Fails,
                         StepEnd::IsCanceled,       StepEnd::FinalAtOnce,
                         StepEnd::TimesOutCanceled, StepEnd::TimesOutRunning,
                         StepEnd::CompletesLate};
constexpr int kRounds = static_cast<int>(std::size(kEnds));

// The operations whose plans a round sets, one end per operation and round.
const std::string kOperations[] = {"AddPackageAsync",
                                   "StagePackageAsync",
                                   "ProvisionPackageForAllUsersAsync",
                                   "RemovePackageAsync",
                                   "DeprovisionPackageForAllUsersAsync",
                                   "RemovePackageWithOptionsAsync",
                                   "RegisterPackageByFullNameAsync",
                                   "LaunchUriAsync"};

// The plan of operation `operation` (an index into kOperations) in round `round`.
Step StepFor(std::size_t operation, int round) {
    Step step;
    step.planName = kOperations[operation];
    step.end = kEnds[(operation + static_cast<std::size_t>(round)) % std::size(kEnds)];
    if (step.end == StepEnd::Fails) {
        step.errorCode = 0x80073D02;
        step.errorText = u"The package is in use.";
        step.mapped = KELVO_PACKAGES_IN_USE;
    } else if (step.end == StepEnd::FinalAtOnce) {
        step.errorCode = 0x80073CFB;
        step.errorText = u"Already there.";
        step.mapped = KELVO_PACKAGE_ALREADY_EXISTS;
    }
    return step;
}

// Result, errorCode and errorText only: the cancels of one call cannot be told apart from the
// other threads' in the shared call log.
Outputs WithoutCancels(Outputs outputs) {
    outputs.others.clear();
    return outputs;
}

constexpr kelvoChar kFullName[] = u"Contoso.Notes_1.2.3.4_x64__tbz3402trp7yy";
constexpr kelvoChar kFamilyName[] = u"Contoso.Notes_tbz3402trp7yy";
const kelvoChar* const kDependencies[] = {u"file:///opt/packages/Contoso.Runtime.msix", nullptr};
const kelvoChar* const kDependencyNames[] = {u"Contoso.Runtime_1.0.0.0_x64__tbz3402trp7yy",
                                             nullptr};

using AsyncCall = std::function<kelvoResult(std::uint32_t*, kelvoChar**)>;

Outputs CallAsync(const AsyncCall& call) {
    std::uint32_t errorCode = 0xFFFFFFFF;
    kelvoChar* errorText = nullptr;
    Outputs seen;
    seen.result = call(&errorCode, &errorText);
    seen.errorCode = errorCode;
    seen.errorText = TextOf(errorText);
    std::free(errorText);
    return seen;
}

Outputs CallInstalled(kelvoResult (*call)(const kelvoChar*, std::uint8_t*, std::uint32_t*,
                                          kelvoChar**),
                      const kelvoChar* name) {
    std::uint8_t installed = 0xAA;
    std::uint32_t errorCode = 0xFFFFFFFF;
    kelvoChar* errorText = nullptr;
    Outputs seen;
    seen.result = call(name, &installed, &errorCode, &errorText);
    seen.errorCode = errorCode;
    seen.errorText = TextOf(errorText);
    seen.others = "installed=" + std::to_string(installed);
    std::free(errorText);
    return seen;
}

Outputs CallUsers(const kelvoChar* name) {
    kelvoChar** users = nullptr;
    std::uint32_t errorCode = 0xFFFFFFFF;
    kelvoChar* errorText = nullptr;
    Outputs seen;
    seen.result = kelvoGetInstalledPackageUsers(name, &users, &errorCode, &errorText);
    seen.errorCode = errorCode;
    seen.errorText = TextOf(errorText);
    seen.others = "users=";
    for (kelvoChar** slot = users; slot != nullptr && *slot != nullptr; ++slot) {
        seen.others += testing::U8(*slot) + ";";
        std::free(*slot);
    }
    std::free(users);
    std::free(errorText);
    return seen;
}

Outputs CallName(const std::function<kelvoResult(kelvoChar*, std::uint32_t*)>& call) {
    std::array<kelvoChar, 200> buffer{};
    std::uint32_t length = buffer.size();
    Outputs seen;
    seen.result = call(buffer.data(), &length);
    seen.others = testing::U8(buffer.data());
    return seen;
}

// One of the twelve functions as a thread calls it in a round, with what it must give.
struct Call {
    std::string function;
    std::function<Outputs(int thread)> run;
    Outputs expected;
};

std::vector<Call> CallsOfRound(int round) {
    const auto step = [round](std::size_t operation) { return StepFor(operation, round); };
    const auto deployment = [](std::vector<Step> steps) {
        return WithoutCancels(ExpectSteps(OperationKind::Deployment, steps, {}));
    };
    const Outputs installed{KELVO_SUCCESS, 0, std::nullopt, "installed=1"};
    const Outputs notInstalled{KELVO_SUCCESS, 0, std::nullopt, "installed=0"};
    const std::string me = kDefaultCurrentUser;
    return {
        {"kelvoInstallPackage",
         [](int thread) {
             const std::u16string uri =
                 u"file:///opt/packages/t" + testing::U16(std::to_string(thread)) + u".msix";
             return CallAsync([&uri](std::uint32_t* code, kelvoChar** text) {
                 return kelvoInstallPackage(uri.c_str(), kDependencies, 0, code, text);
             });
         },
         deployment({step(0)})},
        {"kelvoInstallPackageForAllUsers",
         [](int) {
             return CallAsync([](std::uint32_t* code, kelvoChar** text) {
                 return kelvoInstallPackageForAllUsers(u"file:///opt/packages/all.msix",
                                                       kDependencies, code, text, kFamilyName, 1);
             });
         },
         deployment({step(1), step(2)})},
        {"kelvoUninstallPackage",
         [](int) {
             return CallAsync([](std::uint32_t* code, kelvoChar** text) {
                 return kelvoUninstallPackage(kFullName, code, text);
             });
         },
         deployment({step(3)})},
        {"kelvoUninstallPackageForAllUsers",
         [](int) {
             return CallAsync([](std::uint32_t* code, kelvoChar** text) {
                 return kelvoUninstallPackageForAllUsers(kFullName, code, text, kFamilyName);
             });
         },
         deployment({step(4), step(5)})},
        {"kelvoIsPackageInstalledForCurrentUser",
         [](int) { return CallInstalled(kelvoIsPackageInstalledForCurrentUser, kFullName); },
         installed},
        {"kelvoIsPackageWithFamilyNameInstalledForCurrentUser",
         [](int) {
             return CallInstalled(kelvoIsPackageWithFamilyNameInstalledForCurrentUser, kFamilyName);
         },
         installed},
        {"kelvoIsPackageInstalledForAnyUser",
         [](int) {
             return CallInstalled(kelvoIsPackageInstalledForAnyUser,
                                  u"Contoso.Other_1.0.0.0_x64__tbz3402trp7yy");
         },
         notInstalled},
        {"kelvoGetInstalledPackageUsers", [](int) { return CallUsers(kFullName); },
         Outputs{KELVO_SUCCESS, 0, std::nullopt, "users=" + me + ";"}},
        {"kelvoLaunchPackage",
         [](int) {
             return CallAsync([](std::uint32_t* code, kelvoChar** text) {
                 return kelvoLaunchPackage(u"contoso-notes:open", nullptr, code, text);
             });
         },
         WithoutCancels(ExpectSteps(OperationKind::Launch, {step(7)}, {}))},
        {"kelvoGetPackageFullName",
         [](int) {
             return CallName([](kelvoChar* buffer, std::uint32_t* length) {
                 return kelvoGetPackageFullName(u"Contoso.Notes", u"1.2.3.4", u"x64", u"CN=Dave",
                                                u"", buffer, length);
             });
         },
         Outputs{KELVO_SUCCESS, 0, std::nullopt, testing::U8(kFullName)}},
        {"kelvoGetPackageFamilyName",
         [](int) {
             return CallName([](kelvoChar* buffer, std::uint32_t* length) {
                 return kelvoGetPackageFamilyName(u"Contoso.Notes", u"x64", u"CN=Dave", u"", buffer,
                                                  length);
             });
         },
         Outputs{KELVO_SUCCESS, 0, std::nullopt, testing::U8(kFamilyName)}},
        {"kelvoRegisterPackage",
         [](int) {
             return CallAsync([](std::uint32_t* code, kelvoChar** text) {
                 return kelvoRegisterPackage(kFullName, kDependencyNames, 1, code, text);
             });
         },
         deployment({step(6)})},
    };
}

// A package text that the platform's URI parser refuses: a platform exception in the middle
// of the other threads' waits.
const Call kRefusedInstall = {
    "kelvoInstallPackage (refused text)",
    [](int) {
        return CallAsync([](std::uint32_t* code, kelvoChar** text) {
            return kelvoInstallPackage(u"not a uri", nullptr, 0, code, text);
        });
    },
    Outputs{KELVO_FAILURE, 0x80070057, u"not a uri is not a valid absolute URI.", ""}};

class ManyCallers : public testing::PlatformTest {
protected:
    // Runs `body(thread)` on kThreads threads at once; the mismatches they found are reported.
    void RunThreads(const std::function<void(int, std::vector<std::string>&)>& body) {
        std::vector<std::vector<std::string>> mismatches(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&body, &mismatches, t] { body(t, mismatches[t]); });
        for (std::thread& thread : threads) thread.join();
        for (const auto& found : mismatches)
            for (const std::string& mismatch : found) ADD_FAILURE() << mismatch;
    }

    static void Check(const std::string& what, const Outputs& seen, const Outputs& expected,
                      std::vector<std::string>& mismatches) {
        if (seen == expected) return;
        std::ostringstream text;
        text << what << ": saw " << seen << ", expected " << expected;
        mismatches.push_back(text.str());
    }

    // Lets the late completions come, then nothing may be left of any call.
    void ExpectRoundLeftNothing(const std::string& round) {
        HANDLE later =
            CreateEventExW(nullptr, nullptr, CREATE_EVENT_MANUAL_RESET, EVENT_ALL_ACCESS);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(WaitForSingleObject(later, kDrainMs), WAIT_TIMEOUT);
        CloseHandle(later);
        standin::control::WaitForIdle();
        EXPECT_EQ(standin::control::OpenHandles(), 0) << round;
        EXPECT_EQ(standin::control::LiveStrings(), 0) << round;
        EXPECT_EQ(standin::control::LiveObjects(), 0) << round;
        EXPECT_EQ(standin::control::RunningOperations(), 0) << round;
    }
};

TEST_F(ManyCallers, AllTwelveFunctionsAtOnceGiveTheirOwnOutcomes) {
    for (int round = 0; round < kRounds; ++round) {
        standin::control::Reset();
        standin::control::UseVirtualClock();
        standin::control::PackageSeed seed;
        seed.name = u"Contoso.Notes";
        seed.publisher = u"CN=Dave";
        seed.version = 0x0001000200030004;
        seed.architecture = PROCESSOR_ARCHITECTURE_AMD64;
        seed.registeredFor = {kDefaultCurrentUser};
        ASSERT_EQ(standin::control::SeedPackage(seed), kFullName);
        // Every thread starts each operation once; a second step that does not run leaves
        // its plan unused.
        for (std::size_t operation = 0; operation < std::size(kOperations); ++operation)
            for (int t = 0; t < kThreads; ++t)
                standin::control::PlanOperation(kOperations[operation],
                                                PlanOf(StepFor(operation, round)));

        const std::vector<Call> calls = CallsOfRound(round);
        RunThreads([&calls, round](int thread, std::vector<std::string>& mismatches) {
            // Each thread goes through the twelve in its own order.
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const Call& call = calls[(i + static_cast<std::size_t>(thread)) % calls.size()];
                Check("round " + std::to_string(round) + ", thread " + std::to_string(thread) +
                          ", " + call.function,
                      call.run(thread), call.expected, mismatches);
                if (thread % 2 == 1 && i == calls.size() / 2)
                    Check(kRefusedInstall.function, kRefusedInstall.run(thread),
                          kRefusedInstall.expected, mismatches);
            }
        });
        ExpectRoundLeftNothing("round " + std::to_string(round));
    }
}

// Real work on the stand-in's workers and repository: each thread installs its own package
// file, finds it, lists its users and removes it again.
TEST_F(ManyCallers, RealDeploymentsOfTheirOwnPackagesOnManyThreads) {
    // libzip converts each entry's time with mktime. With TZ unset, the C library reloads the
    // zone on every call, under a lock of its own that ThreadSanitizer cannot see; with TZ set
    // (to what the default is anyway) it keeps what it loaded first.
#ifndef _WIN32  // where the builder is zlib's, no entry time is converted
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
#endif
    const testing::ScratchDirectory directory;
    std::vector<std::u16string> uris;
    std::vector<std::u16string> fullNames;
    for (int t = 0; t < kThreads; ++t) {
        testing::PackageSpec description;
        description.name = "Contoso.Thread" + std::to_string(t);
        description.version = "1.0." + std::to_string(t) + ".0";
        description.architecture = "x64";
        uris.push_back(
            testing::U16(testing::FileUri(testing::WritePackage(description, directory.path()))));
        // CN=Dave, the builder's default publisher.
        fullNames.push_back(testing::U16(description.name + "_" + description.version + "_x64__tbz3402trp7yy"));
    }
    const Outputs done{KELVO_SUCCESS, 0, std::nullopt, ""};
    const Outputs installed{KELVO_SUCCESS, 0, std::nullopt, "installed=1"};
    const Outputs gone{KELVO_SUCCESS, 0, std::nullopt, "installed=0"};
    const std::string me = kDefaultCurrentUser;
    RunThreads([&](int t, std::vector<std::string>& mismatches) {
        const kelvoChar* uri = uris[t].c_str();
        const kelvoChar* fullName = fullNames[t].c_str();
        const std::string who = "thread " + std::to_string(t) + ", ";
        Check(who + "install", CallAsync([uri](std::uint32_t* code, kelvoChar** text) {
                  return kelvoInstallPackage(uri, nullptr, 0, code, text);
              }),
              done, mismatches);
        Check(who + "installed", CallInstalled(kelvoIsPackageInstalledForCurrentUser, fullName),
              installed, mismatches);
        Check(who + "users", CallUsers(fullName),
              Outputs{KELVO_SUCCESS, 0, std::nullopt, "users=" + me + ";"}, mismatches);
        Check(who + "uninstall", CallAsync([fullName](std::uint32_t* code, kelvoChar** text) {
                  return kelvoUninstallPackage(fullName, code, text);
              }),
              done, mismatches);
        Check(who + "installed after removal",
              CallInstalled(kelvoIsPackageInstalledForAnyUser, fullName), gone, mismatches);
    });
    standin::control::WaitForIdle();
    ExpectNothingLeftBehind();
}

}  // namespace
}  // namespace kelvo::reliability

/*
 * Builds the scenarios that the fault sweep runs, and predicts what the caller must see when a
 * given platform call fails. A scenario joins closures: where there is platform state to prepare,
 * `arrange` sets it up; `act` calls the library and renders its out-parameters as `Outputs`;
 * `expect` turns a fault point into the `Outputs` that `act` should yield. `expect` never runs the
 * library: it looks up the failed operation in the recorded clean run, classifies it with
 * `KindOf`, and derives steps, cancels or list state from that call's position. The sweep
 * therefore has to run a scenario cleanly first, and the scenario must make the same calls each
 * time. The catalogue at the end links function names to the builders.
 */
#include "reliability/scenarios.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "reliability/step_model.h"
#include "support/platform_test.h"

namespace kelvo::reliability {
namespace {

using standin::control::CallsOf;

// What the failed call is, as far as the caller's outcome goes.
enum class CallKind {
    ResultIgnored,      // the thread's initialisation: the call goes on
    EventCreation,      // a null event
    Wait,               // WAIT_FAILED
    TextCopy,           // _wcsdup gives null
    Allocation,         // malloc gives null
    KernelError,        // a kernel32 routine fails; its error is the last-error code
    NameRoutine,        // the identity routine answers with a Win32 error
    PlatformException,  // an HRESULT with the injected message
};

// Names not listed fall through to PlatformException, so a newly used platform call is expected to
// surface as the injected HRESULT with its message. An operation that fails in another way, such
// as a null return or a last-error code, needs its own line here.
CallKind KindOf(const std::string& operation) {
    if (operation == "RoInitialize" || operation == "CoInitialize") return CallKind::ResultIgnored;
    if (operation == "CreateEventExW") return CallKind::EventCreation;
    if (operation == "WaitForSingleObject") return CallKind::Wait;
    if (operation == "_wcsdup") return CallKind::TextCopy;
    if (operation == "malloc") return CallKind::Allocation;
    if (operation == "DuplicateHandle") return CallKind::KernelError;
    if (operation == "PackageFullNameFromId" || operation == "PackageFamilyNameFromId")
        return CallKind::NameRoutine;
    return CallKind::PlatformException;
}

// How many calls of `operation` the clean run made up to and including the failed one.
std::size_t CountUpTo(const FaultPoint& fault, const std::string& operation) {
    // `index` is 1-based, so `begin() + index` is one past the failed call: index 3 examines
    // elements 0, 1 and 2. It must not exceed the length of the sequence; index 0 counts nothing.
    return static_cast<std::size_t>(std::count_if(
        fault.sequence.begin(), fault.sequence.begin() + static_cast<std::ptrdiff_t>(fault.index),
        [&operation](const auto& call) { return call.operation == operation; }));
}

// The waited step that the failed call belongs to: each step begins with its event.
std::size_t StepOf(const FaultPoint& fault) {
    // The result is 0-based. With events created at calls 2 and 7, a failure at call 5 belongs to
    // step 0 and one at call 8 to step 1. A failure of call 7 itself also gives step 1, because
    // the failed event is counted.
    const std::size_t events = CountUpTo(fault, "CreateEventExW");
    // A failure before the first event is put down to step 0, which also keeps the unsigned
    // subtraction from wrapping round.
    return events == 0 ? 0 : events - 1;
}

// The position of the first call of `operation` in the clean run (1-based), or 0.
std::size_t PositionOf(const FaultPoint& fault, const std::string& operation) {
    // Returning `i + 1` keeps positions comparable with `fault.index` and leaves 0 free to mean
    // that the clean run had no such call.
    for (std::size_t i = 0; i < fault.sequence.size(); ++i)
        if (fault.sequence[i].operation == operation) return i + 1;
    return 0;
}

// Used where a scenario has no rule for the failed operation. No `act` here renders such a text in
// `others`, so the comparison fails and the printed difference names the operation.
Outputs Unexpected(const FaultPoint& fault) {
    Outputs none;
    none.others = "no expectation for a failed " + fault.Operation();
    return none;
}

// The outcome of a failure that carries a code and a text. The result is fixed to KELVO_FAILURE,
// so mapped results such as KELVO_PACKAGES_IN_USE do not come through here but through the step
// model.
Outputs Reported(std::uint32_t code, std::u16string text, std::string others) {
    return Outputs{KELVO_FAILURE, code, std::move(text), std::move(others)};
}

// E_OUTOFMEMORY. The user list expects this pair when `malloc` or `_wcsdup` gives null, since a
// null return brings neither a code nor a message of its own.
constexpr std::uint32_t kOutOfMemory = 0x8007000E;
constexpr char16_t kOutOfMemoryText[] =
    u"Not enough memory resources are available to complete this operation.";

// A text of the caller's that the library must overwrite and never free.
const kelvoChar kStaleText[] = u"the caller's stale text";

// --- Deployment and launch functions ----------------------------------------------------

using AsyncCall = std::function<kelvoResult(std::uint32_t*, kelvoChar**)>;

// One deployment or launch with a planned end for each waited step. The steps are captured by
// value, because the closures outlive this call and `arrange` has to lay the plan afresh after
// each platform reset.
Scenario AsyncScenario(std::string function, std::string name, OperationKind kind,
                       std::vector<Step> steps, AsyncCall call) {
    Scenario scenario;
    scenario.function = std::move(function);
    scenario.name = std::move(name);
    scenario.arrange = [steps] { PlanSteps(steps); };
    scenario.act = [call] {
        // The out-parameters start with values that no expectation contains, so a function that
        // forgets to write one of them is caught by the comparison.
        std::uint32_t errorCode = 0xFFFFFFFF;
        // The cast is there only because the out-parameter is a pointer to a non-const pointer;
        // nothing here writes through it.
        auto* errorText = const_cast<kelvoChar*>(kStaleText);
        Outputs seen;
        seen.result = call(&errorCode, &errorText);
        seen.errorCode = errorCode;
        seen.errorText = TextOf(errorText);
        // Counts the Cancel calls made during the call itself: the sweep clears the record after
        // `arrange` and before `act`.
        seen.others = CancelsText(CallsOf("IAsyncInfo.Cancel").size());
        // `TextOf` has already copied the text, so it can be released now. The stale text is a
        // static array and must not reach `free`; a null text may, as freeing null does nothing.
        if (errorText != kStaleText) std::free(errorText);
        return seen;
    };
    // Predicts the outcome from the planned steps and the place of the fault. Faults that the step
    // model knows go to `ExpectSteps` with their step; the others are reported directly with the
    // injected error.
    scenario.expect = [kind, steps](const FaultPoint& fault) {
        using Fault = StepFault::Kind;
        if (fault.index == 0) return ExpectSteps(kind, steps, {});
        // Cancels requested up to the failure, the failed call included. If Cancel is call 6 of
        // the clean run, a failure at call 6 or 9 expects one cancel and a failure at call 4 none.
        // This also states that no further cancel follows a directly reported failure.
        const std::string cancels = CancelsText(CountUpTo(fault, "IAsyncInfo.Cancel"));
        switch (KindOf(fault.Operation())) {
            // The same outcome as a clean run, since a failed initialisation does not stop the
            // call.
            case CallKind::ResultIgnored:
                return ExpectSteps(kind, steps, {});
            case CallKind::EventCreation:
                return ExpectSteps(kind, steps, {Fault::EventCreation, StepOf(fault)});
            case CallKind::Wait:
                return ExpectSteps(kind, steps, {Fault::Wait, StepOf(fault)});
            case CallKind::TextCopy:
                return ExpectSteps(kind, steps, {Fault::TextCopy, StepOf(fault)});
            // Only the last-error code survives a kernel32 failure, so the text is the system's
            // text for that code and not the injected message.
            case CallKind::KernelError:
                return Reported(static_cast<std::uint32_t>(kInjectedError),
                                kInjectedErrorSystemText, cancels);
            // The message holds the index of the failed call, so an error that came from a
            // different call would not match even though the code is the same.
            case CallKind::PlatformException:
                return Reported(static_cast<std::uint32_t>(kInjectedError),
                                InjectedMessage(fault.index), cancels);
            // Reached for a failed `malloc` or name routine, for which deployments and launches
            // have no rule.
            default:
                return Unexpected(fault);
        }
    };
    return scenario;
}

// Sets only the plan name and the end; the error fields keep the defaults of `Step`.
Step Ends(std::string planName, StepEnd end) {
    Step step;
    step.planName = std::move(planName);
    step.end = end;
    return step;
}

// `mapped` is the result the caller should get for `code`, kept beside the code so that a scenario
// also checks the mapping: 0x80073D02 is paired with KELVO_PACKAGES_IN_USE.
Step EndsInError(std::string planName, StepEnd end, std::uint32_t code, std::u16string text,
                 kelvoResult mapped) {
    Step step = Ends(std::move(planName), end);
    step.errorCode = code;
    step.errorText = std::move(text);
    step.mapped = mapped;
    return step;
}

// A planned step with the label that becomes the scenario's name, or half of it when two steps are
// combined.
struct NamedStep {
    std::string name;
    Step step;
};

// The ends of a one-step deployment or launch that take different paths.
std::vector<NamedStep> SingleStepEnds(const std::string& planName) {
    // Eight ends, and so eight scenarios for each caller. The two that carry an error use
    // different codes with different mapped results, which tells a proper mapping from a fixed
    // answer.
    return {
        {"completed", Ends(planName, StepEnd::Completes)},
        {"error", EndsInError(planName, StepEnd::Fails, 0x80073D02, u"The package is in use.",
                              KELVO_PACKAGES_IN_USE)},
        {"canceled", Ends(planName, StepEnd::IsCanceled)},
        {"final before attach", EndsInError(planName, StepEnd::FinalAtOnce, 0x80073CFB,
                                            u"Already there.", KELVO_PACKAGE_ALREADY_EXISTS)},
        {"timed out, cancel honoured", Ends(planName, StepEnd::TimesOutCanceled)},
        {"timed out, still running", Ends(planName, StepEnd::TimesOutRunning)},
        {"timed out, completes after the call", Ends(planName, StepEnd::CompletesLate)},
        {"timed out, completes while collected", Ends(planName, StepEnd::CompletesWhileCollected)},
    };
}

// Makes one scenario from each end, with a plan of a single step. The same `call` is copied into
// each of them, so it must not keep state between runs.
std::vector<Scenario> OneStepScenarios(const std::string& function, const std::string& planName,
                                       OperationKind kind, const AsyncCall& call) {
    std::vector<Scenario> scenarios;
    for (const NamedStep& end : SingleStepEnds(planName))
        scenarios.push_back(AsyncScenario(function, end.name, kind, {end.step}, call));
    return scenarios;
}

// Every end of the first step with every end of the second, and a first step whose results are
// refused (the second never runs).
std::vector<Scenario> TwoStepScenarios(const std::string& function, const std::string& firstPlan,
                                       const std::string& secondPlan, const AsyncCall& call) {
    // The first step's error has a code and text unlike the second's. When both steps fail, the
    // outcome shows which of the two errors was reported.
    const std::vector<NamedStep> firsts = {
        {"completed", Ends(firstPlan, StepEnd::Completes)},
        {"error", EndsInError(firstPlan, StepEnd::Fails, 0x80073CF9, u"The first step failed.",
                              KELVO_FAILURE)},
        {"canceled", Ends(firstPlan, StepEnd::IsCanceled)},
        {"timed out, cancel honoured", Ends(firstPlan, StepEnd::TimesOutCanceled)},
    };
    // "Still running" stands here but not among the first steps, because after a first step that
    // ends that way the second is not started.
    const std::vector<NamedStep> seconds = {
        {"completed", Ends(secondPlan, StepEnd::Completes)},
        {"error", EndsInError(secondPlan, StepEnd::Fails, 0x80073D02, u"The second step failed.",
                              KELVO_PACKAGES_IN_USE)},
        {"canceled", Ends(secondPlan, StepEnd::IsCanceled)},
        {"timed out, cancel honoured", Ends(secondPlan, StepEnd::TimesOutCanceled)},
        {"timed out, still running", Ends(secondPlan, StepEnd::TimesOutRunning)},
    };
    std::vector<Scenario> scenarios;
    // Four first ends with five second ends give 20 scenarios; the one added below makes 21.
    for (const NamedStep& first : firsts)
        for (const NamedStep& second : seconds)
            scenarios.push_back(AsyncScenario(function, first.name + " then " + second.name,
                                              OperationKind::Deployment, {first.step, second.step},
                                              call));
    // Only one step is planned, since the second operation must not be started while the first
    // still runs.
    scenarios.push_back(AsyncScenario(function, "timed out, still running",
                                      OperationKind::Deployment,
                                      {Ends(firstPlan, StepEnd::TimesOutRunning)}, call));
    return scenarios;
}

constexpr kelvoChar kPackageUri[] = u"file:///opt/packages/Contoso.Notes.msix";
// The null entry ends the list; the library gets no separate count.
const kelvoChar* const kDependencyUris[] = {u"file:///opt/packages/Contoso.Runtime.msix",
                                            u"file:///opt/packages/Contoso.Fonts.msix", nullptr};
constexpr kelvoChar kFullName[] = u"Contoso.Notes_1.2.3.4_x64__tbz3402trp7yy";
constexpr kelvoChar kFamilyName[] = u"Contoso.Notes_tbz3402trp7yy";
const kelvoChar* const kDependencyFullNames[] = {u"Contoso.Runtime_1.0.0.0_x64__tbz3402trp7yy",
                                                 u"Contoso.Fonts_2.0.0.0_neutral__tbz3402trp7yy",
                                                 nullptr};

std::vector<Scenario> InstallPackage() {
    return OneStepScenarios("kelvoInstallPackage", "AddPackageAsync", OperationKind::Deployment,
                            [](std::uint32_t* code, kelvoChar** text) {
                                return kelvoInstallPackage(kPackageUri, kDependencyUris, 1, code,
                                                           text);
                            });
}

// Covers both modes: the last argument 1 runs staging and then provisioning, 0 stops after
// staging. That makes 21 and 8 scenarios, 29 in all.
std::vector<Scenario> InstallPackageForAllUsers() {
    const std::string function = "kelvoInstallPackageForAllUsers";
    std::vector<Scenario> scenarios =
        TwoStepScenarios(function, "StagePackageAsync", "ProvisionPackageForAllUsersAsync",
                         [](std::uint32_t* code, kelvoChar** text) {
                             return kelvoInstallPackageForAllUsers(kPackageUri, kDependencyUris,
                                                                   code, text, kFamilyName, 1);
                         });
    const AsyncCall stageOnly = [](std::uint32_t* code, kelvoChar** text) {
        return kelvoInstallPackageForAllUsers(kPackageUri, kDependencyUris, code, text, kFamilyName,
                                              0);
    };
    for (Scenario& scenario :
         OneStepScenarios(function, "StagePackageAsync", OperationKind::Deployment, stageOnly)) {
        // The prefix keeps the names apart: "timed out, still running" also occurs among the
        // two-step scenarios, and a failure message would not tell which one it meant.
        scenario.name = "staging only, " + scenario.name;
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

std::vector<Scenario> UninstallPackage() {
    return OneStepScenarios("kelvoUninstallPackage", "RemovePackageAsync",
                            OperationKind::Deployment, [](std::uint32_t* code, kelvoChar** text) {
                                return kelvoUninstallPackage(kFullName, code, text);
                            });
}

std::vector<Scenario> UninstallPackageForAllUsers() {
    // The plan names follow the order in which the steps run: deprovisioning first, then removal.
    return TwoStepScenarios(
        "kelvoUninstallPackageForAllUsers", "DeprovisionPackageForAllUsersAsync",
        "RemovePackageWithOptionsAsync", [](std::uint32_t* code, kelvoChar** text) {
            return kelvoUninstallPackageForAllUsers(kFullName, code, text, kFamilyName);
        });
}

std::vector<Scenario> RegisterPackage() {
    return OneStepScenarios("kelvoRegisterPackage", "RegisterPackageByFullNameAsync",
                            OperationKind::Deployment, [](std::uint32_t* code, kelvoChar** text) {
                                return kelvoRegisterPackage(kFullName, kDependencyFullNames, 1,
                                                            code, text);
                            });
}

std::vector<Scenario> LaunchPackage() {
    // The only builder that passes `OperationKind::Launch`. The ends are the same as for a
    // deployment, while the step model is told the kind and can judge the outcome by it.
    return OneStepScenarios("kelvoLaunchPackage", "LaunchUriAsync", OperationKind::Launch,
                            [](std::uint32_t* code, kelvoChar** text) {
                                return kelvoLaunchPackage(u"contoso-notes:open?page=1", nullptr,
                                                          code, text);
                            });
}

// --- Installation queries -----------------------------------------------------------------

using InstalledCall = kelvoResult (*)(const kelvoChar*, std::uint8_t*, std::uint32_t*, kelvoChar**);

// Registers a package for the given users. Publisher and architecture are fixed so that
// `Contoso.Notes` with `kVersion1234` gets exactly `kFullName`.
std::u16string Seed(std::u16string name, std::uint64_t version, std::vector<std::string> users) {
    standin::control::PackageSeed seed;
    seed.name = std::move(name);
    seed.publisher = u"CN=Dave";
    seed.version = version;
    seed.architecture = PROCESSOR_ARCHITECTURE_AMD64;
    seed.registeredFor = std::move(users);
    return standin::control::SeedPackage(seed);
}

// Four 16-bit parts, the major one highest: 0x0001, 0x0002, 0x0003 and 0x0004 read as 1.2.3.4.
constexpr std::uint64_t kVersion1234 = 0x0001000200030004;
constexpr std::uint64_t kVersion1235 = 0x0001000200030005;

// A query that answers yes or no. `asked` is kept as a bare pointer, so it must outlive the
// scenario; the callers pass namespace-scope arrays.
Scenario InstalledScenario(std::string function, std::string name, std::function<void()> arrange,
                           InstalledCall call, const kelvoChar* asked, int answer) {
    Scenario scenario;
    scenario.function = std::move(function);
    scenario.name = std::move(name);
    scenario.arrange = std::move(arrange);
    scenario.act = [call, asked] {
        // Neither 0 nor 1, so a flag that was never written shows up as "installed=170".
        std::uint8_t installed = 0xAA;
        std::uint32_t errorCode = 0xFFFFFFFF;
        auto* errorText = const_cast<kelvoChar*>(kStaleText);
        Outputs seen;
        seen.result = call(asked, &installed, &errorCode, &errorText);
        seen.errorCode = errorCode;
        seen.errorText = TextOf(errorText);
        seen.others = "installed=" + std::to_string(installed);
        if (errorText != kStaleText) std::free(errorText);
        return seen;
    };
    // A platform failure must set the flag to 0 as well as report the error; leaving the caller's
    // old value there would not match.
    scenario.expect = [answer](const FaultPoint& fault) {
        const Outputs answered{KELVO_SUCCESS, 0, std::nullopt,
                               "installed=" + std::to_string(answer)};
        if (fault.index == 0) return answered;
        switch (KindOf(fault.Operation())) {
            case CallKind::ResultIgnored:
                return answered;
            case CallKind::PlatformException:
                return Reported(static_cast<std::uint32_t>(kInjectedError),
                                InjectedMessage(fault.index), "installed=0");
            // The queries have no rule for failed events, waits, text copies or allocations, so
            // such a call appearing in their sequence makes the sweep fail.
            default:
                return Unexpected(fault);
        }
    };
    return scenario;
}

const std::string kOtherUser = standin::control::kDefaultOtherUser;
const std::string kCurrentUser = standin::control::kDefaultCurrentUser;

// The second scenario seeds the same package for another user and expects 0: being present on the
// machine is not enough for this query.
std::vector<Scenario> IsInstalledForCurrentUser() {
    const std::string function = "kelvoIsPackageInstalledForCurrentUser";
    return {
        InstalledScenario(
            function, "installed", [] { Seed(u"Contoso.Notes", kVersion1234, {kCurrentUser}); },
            kelvoIsPackageInstalledForCurrentUser, kFullName, 1),
        InstalledScenario(
            function, "installed for another user only",
            [] { Seed(u"Contoso.Notes", kVersion1234, {kOtherUser}); },
            kelvoIsPackageInstalledForCurrentUser, kFullName, 0),
    };
}

std::vector<Scenario> IsFamilyInstalledForCurrentUser() {
    const std::string function = "kelvoIsPackageWithFamilyNameInstalledForCurrentUser";
    return {
        InstalledScenario(
            function, "two packages of the family",
            [] {
                // The two versions differ only in the last part and so share one family. The
                // expected answer is still 1, because the flag is not a count.
                Seed(u"Contoso.Notes", kVersion1234, {kCurrentUser});
                Seed(u"Contoso.Notes", kVersion1235, {kCurrentUser});
            },
            kelvoIsPackageWithFamilyNameInstalledForCurrentUser, kFamilyName, 1),
        InstalledScenario(
            function, "no package of the family", [] {},
            kelvoIsPackageWithFamilyNameInstalledForCurrentUser, kFamilyName, 0),
    };
}

// The counterpart of the current-user query: the same registration for another user is expected to
// give 1 here.
std::vector<Scenario> IsInstalledForAnyUser() {
    const std::string function = "kelvoIsPackageInstalledForAnyUser";
    return {
        InstalledScenario(
            function, "installed for another user",
            [] { Seed(u"Contoso.Notes", kVersion1234, {kOtherUser}); },
            kelvoIsPackageInstalledForAnyUser, kFullName, 1),
        InstalledScenario(
            function, "not installed", [] {}, kelvoIsPackageInstalledForAnyUser, kFullName, 0),
    };
}

// A value of the caller's variable that no call may free or follow.
kelvoChar** const kCallersOwnList = reinterpret_cast<kelvoChar**>(0x5A5A5A5A);

// Renders the returned list and releases it, so the caller must not touch the list afterwards.
// Each name and the array are freed separately, and the loop relies on the null end mark.
std::string ListText(kelvoChar** users) {
    // Tested before anything is dereferenced, because this value is not a real address.
    if (users == kCallersOwnList) return "users=the caller's own";
    if (users == nullptr) return "users=null";
    std::string text = "users=[";
    for (kelvoChar** slot = users; *slot != nullptr; ++slot) {
        if (slot != users) text += ",";
        text += testing::U8(*slot);
        std::free(*slot);
    }
    std::free(users);
    return text + "]";
}

// The expected form of the list, in the given order. No users gives "users=[]", which differs from
// "users=null": an empty result is still an array holding just its end mark.
std::string ListText(const std::vector<std::string>& users) {
    std::string text = "users=[";
    for (std::size_t i = 0; i < users.size(); ++i) text += (i > 0 ? "," : "") + users[i];
    return text + "]";
}

Scenario UsersScenario(std::string name, std::vector<std::string> users) {
    Scenario scenario;
    scenario.function = "kelvoGetInstalledPackageUsers";
    scenario.name = std::move(name);
    scenario.arrange = [users] {
        // The two default users need no adding; only further ones are made known to the platform
        // before the package is registered for them.
        for (const std::string& user : users)
            if (user != kCurrentUser && user != kOtherUser) standin::control::AddUser(user);
        // With no users nothing is seeded, so that scenario asks about a package that is not there
        // and still expects success with an empty list.
        if (!users.empty()) Seed(u"Contoso.Notes", kVersion1234, users);
    };
    scenario.act = [] {
        kelvoChar** list = kCallersOwnList;
        std::uint32_t errorCode = 0xFFFFFFFF;
        auto* errorText = const_cast<kelvoChar*>(kStaleText);
        Outputs seen;
        seen.result = kelvoGetInstalledPackageUsers(kFullName, &list, &errorCode, &errorText);
        seen.errorCode = errorCode;
        seen.errorText = TextOf(errorText);
        // This frees the list, which has to happen before the sweep checks that nothing is left
        // alive.
        seen.others = ListText(list);
        if (errorText != kStaleText) std::free(errorText);
        return seen;
    };
    scenario.expect = [users](const FaultPoint& fault) {
        const Outputs listed{KELVO_SUCCESS, 0, std::nullopt, ListText(users)};
        if (fault.index == 0) return listed;
        // Up to the array's allocation the caller's variable is not written; after it, a
        // failure leaves null there rather than a list without its end mark.
        const std::size_t allocation = PositionOf(fault, "malloc");
        // If `malloc` is call 5 of the clean run, a platform failure at call 4 leaves the caller's
        // own value and one at call 6 leaves null. A clean run without `malloc` gives position 0,
        // and the variable then counts as unwritten.
        switch (KindOf(fault.Operation())) {
            case CallKind::ResultIgnored:
                return listed;
            case CallKind::PlatformException:
                return Reported(
                    static_cast<std::uint32_t>(kInjectedError), InjectedMessage(fault.index),
                    allocation != 0 && fault.index > allocation ? "users=null"
                                                                : "users=the caller's own");
            // A failed copy gives up the whole list: if the second of three names cannot be
            // copied, the caller gets null and not a list of one.
            case CallKind::Allocation:
            case CallKind::TextCopy:
                return Reported(kOutOfMemory, kOutOfMemoryText, "users=null");
            default:
                return Unexpected(fault);
        }
    };
    return scenario;
}

std::vector<Scenario> InstalledPackageUsers() {
    return {
        // In the order in which the platform lists them.
        UsersScenario("three users",
                      {kCurrentUser, kOtherUser, "S-1-5-21-3623811015-3361044348-30300820-1003"}),
        UsersScenario("no users", {}),
    };
}

// --- Name composition ---------------------------------------------------------------------

constexpr std::uint32_t kBufferSize = 200;
// Does not occur in the composed names, so a buffer still full of it was not written to.
constexpr kelvoChar kFill = u'#';

using NameCall = std::function<kelvoResult(kelvoChar*, std::uint32_t*)>;

// A partly written buffer counts as written and is shown as text up to its first null. A name
// without its terminator would show the fill characters behind it and fail to match.
std::string NameOthers(std::uint32_t length, const std::u16string& buffer) {
    const bool untouched = buffer == std::u16string(kBufferSize, kFill);
    return "length=" + std::to_string(length) + " buffer=" +
           (untouched ? std::string("untouched") : "\"" + testing::U8(buffer.c_str()) + "\"");
}

// `composed`: the name the buffer receives, or empty when the buffer stays untouched.
Scenario NameScenario(std::string function, std::string name, NameCall call, std::uint32_t length,
                      kelvoResult expected, std::uint32_t lengthAfter, std::u16string composed) {
    // `arrange` stays empty, as composing a name needs no platform state; the sweep checks for
    // that before calling it.
    Scenario scenario;
    scenario.function = std::move(function);
    scenario.name = std::move(name);
    scenario.act = [call, length] {
        // The buffer has 200 units whatever length the library is told. With a stated length of
        // 10, a write beyond it still lands in the buffer and is seen in the comparison.
        std::u16string buffer(kBufferSize, kFill);
        std::uint32_t bufferLength = length;
        Outputs seen;
        seen.result = call(buffer.data(), &bufferLength);
        seen.others = NameOthers(bufferLength, buffer);
        return seen;
    };
    scenario.expect = [=](const FaultPoint& fault) {
        std::u16string buffer(kBufferSize, kFill);
        // The name and its terminator replace the first units and the rest stays filled: the 40
        // characters of `kFullName` take 41 of the 200.
        if (!composed.empty()) buffer.replace(0, composed.size() + 1, composed + u'\0');
        // The name functions have no error out-parameters, so code and text keep their defaults
        // here as they do in `act`.
        const Outputs answered{expected, 0, std::nullopt, NameOthers(lengthAfter, buffer)};
        if (fault.index == 0) return answered;
        // The routine's error: Failure, and neither the buffer nor the length is written.
        if (KindOf(fault.Operation()) == CallKind::NameRoutine)
            return Outputs{KELVO_FAILURE, 0, std::nullopt,
                           NameOthers(length, std::u16string(kBufferSize, kFill))};
        return Unexpected(fault);
    };
    return scenario;
}

std::vector<Scenario> PackageFullName() {
    const std::string function = "kelvoGetPackageFullName";
    const auto call = [](const kelvoChar* version) -> NameCall {
        // Only the pointer is kept, so the version has to be a string literal or something else
        // that lives as long as the scenario.
        return [version](kelvoChar* buffer, std::uint32_t* length) {
            return kelvoGetPackageFullName(u"Contoso.Notes", version, u"x64", u"CN=Dave", u"",
                                           buffer, length);
        };
    };
    const std::u16string name = kFullName;
    // Counts the terminator: 40 characters give 41, the length expected back when the buffer of 10
    // is too small. On success the length is expected to stay at the 200 passed in.
    const auto size = static_cast<std::uint32_t>(name.size() + 1);
    return {
        NameScenario(function, "composed", call(u"1.2.3.4"), kBufferSize, KELVO_SUCCESS,
                     kBufferSize, name),
        NameScenario(function, "buffer too small", call(u"1.2.3.4"), 10, KELVO_BUFFER_TOO_SMALL,
                     size, u""),
        NameScenario(function, "version refused", call(u"1.2.3"), kBufferSize, KELVO_FAILURE,
                     kBufferSize, u""),
    };
}

std::vector<Scenario> PackageFamilyName() {
    const std::string function = "kelvoGetPackageFamilyName";
    const auto call = [](const kelvoChar* architecture) -> NameCall {
        return [architecture](kelvoChar* buffer, std::uint32_t* length) {
            return kelvoGetPackageFamilyName(u"Contoso.Notes", architecture, u"CN=Dave", u"",
                                             buffer, length);
        };
    };
    const std::u16string name = kFamilyName;
    // 27 characters and the terminator give 28. As the last scenario shows, the architecture is
    // matched by case: "x64" is accepted and "X64" refused.
    const auto size = static_cast<std::uint32_t>(name.size() + 1);
    return {
        NameScenario(function, "composed", call(u"x64"), kBufferSize, KELVO_SUCCESS, kBufferSize,
                     name),
        NameScenario(function, "buffer too small", call(u"x64"), 10, KELVO_BUFFER_TOO_SMALL, size,
                     u""),
        NameScenario(function, "architecture refused", call(u"X64"), kBufferSize, KELVO_FAILURE,
                     kBufferSize, u""),
    };
}

// Holds a function pointer and not the scenarios themselves, so they are built only when a test
// asks for them.
struct Catalogue {
    std::string function;
    std::vector<Scenario> (*scenarios)();
};

// A function is swept only if it is listed here. The names also serve as the parameterised tests'
// names, so they must be unique and consist of characters that GoogleTest allows there.
const Catalogue kCatalogue[] = {
    {"kelvoInstallPackage", InstallPackage},
    {"kelvoInstallPackageForAllUsers", InstallPackageForAllUsers},
    {"kelvoUninstallPackage", UninstallPackage},
    {"kelvoUninstallPackageForAllUsers", UninstallPackageForAllUsers},
    {"kelvoIsPackageInstalledForCurrentUser", IsInstalledForCurrentUser},
    {"kelvoIsPackageWithFamilyNameInstalledForCurrentUser", IsFamilyInstalledForCurrentUser},
    {"kelvoIsPackageInstalledForAnyUser", IsInstalledForAnyUser},
    {"kelvoGetInstalledPackageUsers", InstalledPackageUsers},
    {"kelvoLaunchPackage", LaunchPackage},
    {"kelvoGetPackageFullName", PackageFullName},
    {"kelvoGetPackageFamilyName", PackageFamilyName},
    {"kelvoRegisterPackage", RegisterPackage},
};

}  // namespace

// Used both to arm the fault and to predict the error text, so the two always agree: index 12
// gives "injected fault at call 12". Decimal digits are plain ASCII, which makes widening them one
// by one correct.
std::u16string InjectedMessage(std::size_t callIndex) {
    const std::string number = std::to_string(callIndex);
    return u"injected fault at call " + std::u16string(number.begin(), number.end());
}

std::vector<std::string> FunctionNames() {
    std::vector<std::string> names;
    for (const Catalogue& entry : kCatalogue) names.push_back(entry.function);
    return names;
}

std::vector<Scenario> ScenariosOf(const std::string& function) {
    for (const Catalogue& entry : kCatalogue)
        if (entry.function == function) return entry.scenarios();
    // An unknown name gives an empty list, which the sweep treats as a failure, so a mistyped name
    // cannot pass unnoticed.
    return {};
}

}  // namespace kelvo::reliability

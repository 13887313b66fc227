// The controls over the platform as a whole, its users and its repository.
#include "classes/guarded_call.h"
#include "classes/operation_plans.h"
#include "identity/name_composition.h"
#include "repository/deployment.h"
#include "repository/machine.h"
#include "repository/repository.h"
#include "runtime/clock.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "standin/collection_controls.h"
#include "standin/control.h"
#include "standin/launcher_controls.h"

namespace standin::control {

// The wait comes first, so nothing below is cleared until WaitForIdle has returned. Planned
// outcomes and planned repository failures go, and the system schemes return to their default
// list, not to an empty one. The repository's own reset is left to Reset.
void ResetKeepingRepository() {
    standin::WaitForIdle();
    runtime::Reset();
    classes::ClearPlans();
    classes::ClearRepositoryFailures();
    ResetSystemSchemes();
    ClearCollectionPlans();
}

// The repository goes last, after the wait inside ResetKeepingRepository; in the other order its
// contents would be reset before that wait.
void Reset() {
    ResetKeepingRepository();
    repository::Reset();
}

void SetCurrentUser(const std::string& sid) {
    repository::SetCurrentUser(sid);
}
std::string CurrentUser() {
    return repository::CurrentUser();
}
void AddUser(const std::string& sid) {
    repository::AddUser(sid);
}
std::vector<std::string> Users() {
    return repository::Users();
}
void SetElevated(bool elevated) {
    repository::SetElevated(elevated);
}

// The settings are judged as a whole before any is applied, so a false result leaves the machine
// as it was.
bool SetMachine(const MachineSettings& machine) {
    if (!repository::IsValidMachine(machine)) return false;
    repository::SetMachine(machine);
    return true;
}
MachineSettings Machine() {
    return repository::Machine();
}
bool IsValidMachine(const MachineSettings& machine) {
    return repository::IsValidMachine(machine);
}

// Returns the composed full name, which the other controls take as their key, or an empty text
// when no package can be made from the seed's fields. In that case nothing is stored and nobody is
// registered.
std::u16string SeedPackage(const PackageSeed& seed) {
    auto package = repository::MakePackage(seed.name, seed.publisher, seed.version,
                                           seed.architecture, seed.resourceId);
    if (!package) return {};
    package->isFramework = seed.isFramework;
    package->protocols = seed.protocols;
    package->contentHash = "seeded";
    // Stored before it is registered, because Register refers to the package only by its full
    // name. With an empty registeredFor the package is put on the machine and this call registers
    // it for nobody.
    repository::PutPackage(*package);
    for (const auto& sid : seed.registeredFor) repository::Register(package->fullName, sid);
    return package->fullName;
}

bool IsOnMachine(const std::u16string& packageFullName) {
    return repository::FindPackage(packageFullName).has_value();
}
std::vector<std::string> RegisteredUsers(const std::u16string& packageFullName) {
    return repository::RegisteredUsers(packageFullName);
}
bool IsProvisioned(const std::u16string& packageFamilyName) {
    return repository::IsProvisioned(packageFamilyName);
}
std::vector<MachinePackage> MachinePackages() {
    std::vector<MachinePackage> packages;
    // Users are looked up by full name but provisioning by family name, so two versions of one
    // family can differ in their users and still share one provisioned answer.
    for (const repository::Package& package : repository::AllPackages())
        packages.push_back({package.fullName, package.familyName,
                            repository::RegisteredUsers(package.fullName),
                            repository::IsProvisioned(package.familyName)});
    return packages;
}
void SetAppsRunning(const std::u16string& packageFullName, bool running) {
    repository::SetAppsRunning(packageFullName, running);
}
bool AppsRunning(const std::u16string& packageFullName) {
    return repository::AppsRunning(packageFullName);
}

std::vector<LaunchRecord> Launches() {
    std::vector<LaunchRecord> records;
    for (const auto& launch : repository::Launches())
        records.push_back({launch.uri, launch.handler, launch.timeMs});
    return records;
}

}  // namespace standin::control

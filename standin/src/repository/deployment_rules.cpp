/*
 * Turns a parsed manifest into a repository record, and works out and carries out what registering
 * a record for a user changes. A refusal comes back as a DeploymentOutcome, so a caller checks
 * each result before it goes on. Resolving and planning only read the repository;
 * ApplyRegistration does the writing, from a plan that succeeded. No Change is opened here: a
 * caller such as RegisterByFullName opens one around its steps and commits it after the last.
 */
#include "repository/deployment_rules.h"

#include "identity/name_composition.h"
#include "package_file/package_file.h"
#include "repository/machine.h"
#include "repository/repository.h"

namespace standin::repository::rules {

std::u16string Hex(HRESULT code) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"0x";
    // Works from the top four bits down, so there are eight digits with leading zeros kept:
    // 0x80070003 gives 8 at shift 28, 0 at 24 and 20, 7 at 16 and 3 at 0.
    for (int shift = 28; shift >= 0; shift -= 4)
        text.push_back(kDigits[(static_cast<std::uint32_t>(code) >> shift) & 0xF]);
    return text;
}

std::u16string VersionText(std::uint64_t version) {
    return identity::FormatVersion(version);
}

// Writes to `file` only on success; an identity that MakePackage refuses leaves it as the caller
// passed it.
DeploymentOutcome FromManifest(const package_file::PackageManifest& manifest,
                               const std::u16string& uri, PackageFile& file) {
    auto made = MakePackage(manifest.name, manifest.publisher, manifest.version,
                            manifest.processorArchitecture, manifest.resourceId);
    if (!made)
        return {kInvalidPackage, kInvalidPackage,
                u"Windows cannot install package from location " + uri +
                    u" because its identity is not valid."};
    made->isFramework = manifest.isFramework;
    made->isResourcePackage = manifest.isResourcePackage;
    if (manifest.mainPackage)
        made->mainPackage =
            MainPackage{manifest.mainPackage->name, manifest.mainPackage->publisher};
    made->contentHash = manifest.contentHash;
    made->protocols = manifest.protocols;
    for (const auto& dependency : manifest.dependencies)
        made->dependencies.push_back(
            {dependency.name, dependency.publisher, dependency.minVersion, dependency.optional});
    // The record is moved out once its last field is set; nothing may read `made` after this.
    file.package = std::move(*made);
    file.deviceFamilies = manifest.targetDeviceFamilies;
    return DeploymentOutcome::Success();
}

// Has to give the same spelling as Package::familyName: Satisfies compares the two as plain
// strings, and the result is also the key for PackagesOfFamily.
std::u16string FamilyOf(const Dependency& dependency) {
    return dependency.name + u"_" + identity::PublisherId(dependency.publisher);
}

std::uint32_t RunsAs(const Package& package) {
    return package.architecture == PROCESSOR_ARCHITECTURE_NEUTRAL ? Machine().architecture
                                                                  : package.architecture;
}

// For a neutral dependent on an ARM64 machine, RunsAs gives ARM64, so a neutral or ARM64 candidate
// meets the dependency and an AMD64 one does not. A version equal to minVersion is enough.
bool Satisfies(const Package& candidate, const Dependency& dependency, const Package& dependent) {
    return candidate.familyName == FamilyOf(dependency) &&
           candidate.version >= dependency.minVersion &&
           (candidate.architecture == PROCESSOR_ARCHITECTURE_NEUTRAL ||
            candidate.architecture == RunsAs(dependent));
}

// Stops at the first required dependency that nothing meets, so the error text names that one even
// if later ones are unmet too. A package without dependencies succeeds.
DeploymentOutcome ResolveDependencies(const Package& package, const std::vector<Package>& given) {
    for (const Dependency& dependency : package.dependencies) {
        bool met = false;
        for (const Package& candidate : given)
            met = met || Satisfies(candidate, dependency, package);
        // Collects each package of the family on the machine, also those too old or of another
        // architecture, so that the error text shows what was there and did not fit. With none,
        // the text ends in {}.
        std::u16string installed;
        for (const Package& onMachine : PackagesOfFamily(FamilyOf(dependency))) {
            met = met || Satisfies(onMachine, dependency, package);
            installed += (installed.empty() ? u"" : u", ") + onMachine.fullName;
        }
        // An optional dependency is searched for like the others, but its absence is not an error.
        if (met || dependency.optional) continue;
        const auto architecture = identity::ArchitectureName(RunsAs(package));
        return {kResolveDependencyFailed, kResolveDependencyFailed,
                u"Windows cannot install package " + package.fullName +
                    u" because this package depends on a framework that could not be found. "
                    u"Provide the framework \"" +
                    dependency.name + u"\" published by \"" + dependency.publisher +
                    u"\", with neutral or " +
                    std::u16string(architecture ? *architecture : u"neutral") +
                    u" processor architecture and minimum version " +
                    VersionText(dependency.minVersion) +
                    u", along with this package to install. The frameworks with name \"" +
                    dependency.name + u"\" currently installed are: {" + installed + u"}"};
    }
    return DeploymentOutcome::Success();
}

DeploymentOutcome PackagesInUse(const std::u16string& fullName) {
    return {kPackagesInUse, kPackagesInUse,
            u"error 0x80073D02: Unable to install because the following apps need to be closed " +
                fullName + u"."};
}

// Succeeded() looks at errorCode alone, so this outcome is a failure although its extended code is
// S_OK.
DeploymentOutcome RequiresElevation(const std::u16string& request) {
    // The platform reports no extended code for a refused machine-wide request.
    return {
        E_ACCESSDENIED, S_OK,
        u"error " + Hex(E_ACCESSDENIED) + u": " + request + u" requires administrator privileges."};
}

DeploymentOutcome CheckSameContents(const Package& package, bool& onMachine) {
    const auto existing = FindPackage(package.fullName);
    // Set before the contents are compared, so the caller learns it on a refusal too.
    onMachine = existing.has_value();
    if (existing && existing->contentHash != package.contentHash)
        return {kPackageAlreadyExists, kPackageAlreadyExists,
                u"Windows cannot install package " + package.fullName +
                    u" because a package with the same identity but different contents "
                    u"is already installed."};
    return DeploymentOutcome::Success();
}

// Changes nothing in the repository. `step` is partly filled even when the outcome is a refusal,
// so it may be applied only after success.
DeploymentOutcome PlanRegistration(const Package& package, bool forceApplicationShutdown,
                                   const std::string& user, RegistrationStep& step) {
    step.package = package;
    bool onMachine = false;
    if (auto same = CheckSameContents(package, onMachine); !same.Succeeded()) return same;
    // Reached only if the identity is new or its contents are equal, so a stored record is never
    // overwritten by a different one.
    step.storeOnMachine = !onMachine;
    // Returning before the loop leaves `replaces` empty: older framework versions stay registered,
    // and their running apps do not block the request.
    if (package.isFramework) return DeploymentOutcome::Success();  // versions live side by side
    for (const Package& other : PackagesOfFamily(package.familyName)) {
        // A resource package sits beside its main package (and the other resource packages)
        // of the family: it replaces, or is a downgrade of, only its own earlier versions.
        if (other.fullName == package.fullName || other.resourceId != package.resourceId ||
            !IsRegistered(other.fullName, user))
            continue;
        // Only a strictly higher version refuses. Registering 2.0 is refused when the user has 3.0
        // and replaces 1.0; an equal version under another full name, such as another
        // architecture, is replaced as well.
        if (other.version > package.version)
            return {kPackageDowngrade, kPackageDowngrade,
                    u"Windows cannot install package " + package.fullName +
                        u" because it has version " + VersionText(package.version) +
                        u". A higher version " + VersionText(other.version) +
                        u" of this package is already installed."};
        // Only the running state is checked here; with forceApplicationShutdown the apps are
        // closed later, in ApplyRegistration, so a plan that is dropped closes nothing.
        if (AppsRunning(other.fullName) && !forceApplicationShutdown)
            return PackagesInUse(other.fullName);
        step.replaces.push_back(other.fullName);
    }
    return DeploymentOutcome::Success();
}

// Carries out a plan without checking again, so the repository must not have changed in between.
void ApplyRegistration(const RegistrationStep& step, const std::string& user) {
    for (const auto& old : step.replaces) {
        // Closes the apps before the registration goes. The old version leaves the machine only
        // when no other user has it, so this user's update does not take it from the others.
        SetAppsRunning(old, false);
        Unregister(old, user);
        if (!HasRegisteredUsers(old)) RemovePackage(old);
    }
    // Register gets only the full name, so the record it refers to is stored first.
    if (step.storeOnMachine) PutPackage(step.package);
    Register(step.package.fullName, user);
}

}  // namespace standin::repository::rules

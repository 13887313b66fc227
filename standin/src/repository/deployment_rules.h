// The deployment rules that the package manager's requests share: reading a package file into
// its repository record, resolving dependencies, and planning and applying a registration.
#pragma once

#include <string>
#include <vector>

#include "package_file/package_file.h"
#include "repository/deployment.h"

namespace standin::repository::rules {

// "0x80073CF1", as the platform's texts write codes.
std::u16string Hex(HRESULT code);
std::u16string VersionText(std::uint64_t version);

// What a package file holds: its repository record, and what it asks of the machine, which the
// repository does not keep.
struct PackageFile {
    Package package;
    std::vector<package_file::TargetDeviceFamily> deviceFamilies;
};

// The repository record of the package whose manifest is `manifest`, read from `uri`.
DeploymentOutcome FromManifest(const package_file::PackageManifest& manifest,
                               const std::u16string& uri, PackageFile& file);

std::u16string FamilyOf(const Dependency& dependency);
// The architecture `package` runs as: its own, or the machine's for a neutral one.
std::uint32_t RunsAs(const Package& package);
// Whether `candidate` meets `dependency` of `dependent`: the family, at MinVersion or above, and
// neutral or of the architecture the dependent runs as.
bool Satisfies(const Package& candidate, const Dependency& dependency, const Package& dependent);

// Every dependency of `package` but an optional one is met by one of `given` or by a package on
// the machine.
DeploymentOutcome ResolveDependencies(const Package& package, const std::vector<Package>& given);

// What registering a package for a user changes: the package stored on the machine unless it is
// there already, and the older versions of its family that it replaces for that user.
struct RegistrationStep {
    Package package;
    bool storeOnMachine = true;
    std::vector<std::u16string> replaces;
};

// Refuses a package whose identity is on the machine with other contents (a rebuilt package);
// `onMachine` tells whether that identity is there already.
DeploymentOutcome CheckSameContents(const Package& package, bool& onMachine);

// Refuses a rebuilt package under an identity on the machine, a downgrade, and replacing a
// version whose apps run (unless forceApplicationShutdown).
DeploymentOutcome PlanRegistration(const Package& package, bool forceApplicationShutdown,
                                   const std::string& user, RegistrationStep& step);
void ApplyRegistration(const RegistrationStep& step, const std::string& user);

// The platform's text for a package whose apps must be closed first.
DeploymentOutcome PackagesInUse(const std::u16string& fullName);

// A machine-wide request of a caller who is not elevated; `request` says what was asked.
DeploymentOutcome RequiresElevation(const std::u16string& request);

}  // namespace standin::repository::rules

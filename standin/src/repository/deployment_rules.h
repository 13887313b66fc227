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

// What a package file holds: its repository record, and what it asks of the machine and of the
// packages around it, which the repository does not keep.
struct PackageFile {
    Package package;
    std::vector<package_file::TargetDeviceFamily> deviceFamilies;
    bool isResourcePackage = false;
    std::optional<package_file::MainPackageDependency> mainPackage;  // of an optional package
};

// The package that the file at `location` holds, named as the platform names it.
DeploymentOutcome ReadPackageFile(const PackageLocation& location, PackageFile& file);

// Reads the files of the package and its dependency packages (read before by ReadPackageFile into
// `files`: the dependencies' first, the package's last) as staging them does: each block checked
// against its block map, the first bad one refusing them all; a file that changed since it was
// read is refused too.
DeploymentOutcome CheckPayloads(const PackageLocation& package,
                                const std::vector<PackageLocation>& dependencies,
                                const std::vector<PackageFile>& files);

std::u16string FamilyOf(const Dependency& dependency);
// The architecture `package` runs as: its own, or the machine's for a neutral one.
std::uint32_t RunsAs(const Package& package);
// Whether `candidate` meets `dependency` of `dependent`: the family, at MinVersion or above, and
// neutral or of the architecture the dependent runs as.
bool Satisfies(const Package& candidate, const Dependency& dependency, const Package& dependent);

// Every dependency of `package` is met by one of `given` or by a package on the machine.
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

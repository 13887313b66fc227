// The package manager's requests beyond the add, applied to the repository with the platform's
// meaning: staging, provisioning and deprovisioning a family, removing for one user or for all,
// and registering a package that is on the machine by its full name.
#pragma once

#include <string>
#include <vector>

#include "repository/deployment.h"

namespace standin::repository {

// Puts the package and the dependency packages given with it on the machine, registered for
// nobody. A package already there with the same contents is left as it is.
DeploymentOutcome StagePackage(const PackageLocation& package,
                               const std::vector<PackageLocation>& dependencies);

// Machine-wide: registers the family's packages (and the packages they depend on) for every
// user, also for users added later. Needs an elevated caller and a package of the family on the
// machine; provisioning again is a clean provisioning that succeeds.
DeploymentOutcome ProvisionFamily(const std::u16string& familyName, bool elevated);

// Machine-wide: users added later no longer get the family; users who have it keep it. Succeeds
// for a family that is on the machine but not provisioned.
DeploymentOutcome DeprovisionFamily(const std::u16string& familyName, bool elevated);

// Removes the package for `user` (closing its running apps). The package leaves the machine once
// nobody has it, unless its family is provisioned.
DeploymentOutcome RemoveForUser(const std::u16string& fullName, const std::string& user);

// Machine-wide: removes the package for every user and from the machine.
DeploymentOutcome RemoveForAllUsers(const std::u16string& fullName, bool elevated);

// Registers a staged or installed package for `user`, with the dependency packages named by full
// name (each must be on the machine) and those that meet its declared dependencies. Running apps
// of the package, or of the version it replaces, block it unless forceApplicationShutdown.
DeploymentOutcome RegisterByFullName(const std::u16string& fullName,
                                     const std::vector<std::u16string>& dependencyFullNames,
                                     bool forceApplicationShutdown, const std::string& user);

inline constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003u);

}  // namespace standin::repository

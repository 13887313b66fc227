#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {

// A removal closes the package's running apps itself; they never make it fail.

DeploymentOutcome RemoveForUser(const std::u16string& fullName, const std::string& user) {
    Change change;
    if (!IsRegistered(fullName, user))
        return {kPackageNotFound, kPackageNotFound,
                u"error " + rules::Hex(kPackageNotFound) + u": Windows cannot remove " + fullName +
                    u" because the current user does not have that package installed."};
    SetAppsRunning(fullName, false);
    Unregister(fullName, user);
    // A provisioned family stays on the machine for the users who come later.
    const auto package = FindPackage(fullName);
    if (!HasRegisteredUsers(fullName) && package && !IsProvisioned(package->familyName))
        RemovePackage(fullName);
    change.Commit();
    return DeploymentOutcome::Success();
}

DeploymentOutcome RemoveForAllUsers(const std::u16string& fullName, bool elevated) {
    if (!elevated)
        return rules::RequiresElevation(u"Removing package " + fullName + u" for all users");
    Change change;
    if (!FindPackage(fullName))
        return {kPackageNotFound, kPackageNotFound,
                u"error " + rules::Hex(kPackageNotFound) + u": Windows cannot remove " + fullName +
                    u" because that package is not on this computer."};
    RemovePackage(fullName);  // its registrations and running apps go with it
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

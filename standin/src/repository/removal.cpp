#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {
namespace {

// A removal closes the package's running apps itself; they never make it fail.

DeploymentOutcome NotFound(const std::u16string& fullName, const std::u16string& why) {
    return {kPackageNotFound, kPackageNotFound,
            u"error " + rules::Hex(kPackageNotFound) + u": Windows cannot remove " + fullName +
                u" because " + why};
}

// What removing `fullName` removes: a bundle's packages for its own name, and for its
// application package the bundle's other packages too, which cannot stay without it; else the
// package alone.
std::vector<std::u16string> PackagesRemovedWith(const std::u16string& fullName, bool& isBundle) {
    auto bundle = FindBundle(fullName);
    isBundle = bundle.has_value();
    if (!bundle) bundle = BundleOfApplication(fullName);
    return bundle ? bundle->packages : std::vector<std::u16string>{fullName};
}

void RemoveOneForUser(const std::u16string& fullName, const std::string& user) {
    SetAppsRunning(fullName, false);
    Unregister(fullName, user);
    // A provisioned family stays on the machine for the users who come later.
    const auto package = FindPackage(fullName);
    if (!HasRegisteredUsers(fullName) && package && !IsProvisioned(package->familyName))
        RemovePackage(fullName);
}

}  // namespace

DeploymentOutcome RemoveForUser(const std::u16string& fullName, const std::string& user) {
    Change change;
    bool isBundle = false;
    std::vector<std::u16string> removed;
    for (auto& member : PackagesRemovedWith(fullName, isBundle))
        if (IsRegistered(member, user)) removed.push_back(std::move(member));
    // A bundle is the user's while any of its packages is; a package, while it is.
    if (removed.empty() || (!isBundle && removed.front() != fullName))
        return NotFound(fullName, u"the current user does not have that package installed.");
    for (const auto& member : removed) RemoveOneForUser(member, user);
    change.Commit();
    return DeploymentOutcome::Success();
}

DeploymentOutcome RemoveForAllUsers(const std::u16string& fullName, bool elevated) {
    if (!elevated)
        return rules::RequiresElevation(u"Removing package " + fullName + u" for all users");
    Change change;
    bool isBundle = false;
    const auto removed = PackagesRemovedWith(fullName, isBundle);
    if (!isBundle && !FindPackage(fullName))
        return NotFound(fullName, u"that package is not on this computer.");
    // Their registrations and running apps go with them.
    for (const auto& member : removed) RemovePackage(member);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

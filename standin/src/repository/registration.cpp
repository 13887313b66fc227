/*
 * Registers a package or bundle that is already on the machine for one user. RegisterByFullName
 * collects the packages and their dependencies, checks that they fit together, plans each
 * registration with the shared rules, and then applies the plans in order. Dependencies come first
 * and the main package last, all within one Change.
 */
#include <algorithm>

#include "repository/applicability_rules.h"
#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {
namespace {

DeploymentOutcome NotOnMachine(const std::u16string& fullName, const std::u16string& why) {
    return {kPackageNotFound, kPackageNotFound,
            u"error " + rules::Hex(kPackageNotFound) + u": Windows cannot register package " +
                fullName + u" because " + why};
}

// The newest package on the machine that meets the dependency of `dependent`, for a declared
// dependency that no named package meets.
std::optional<Package> NewestMeeting(const Dependency& dependency, const Package& dependent) {
    // Each match overwrites the one before: with 1.0, 1.2 and 2.0 on the machine and a minimum of
    // 1.1, the result is 2.0. Stays empty if none fits.
    std::optional<Package> newest;
    for (Package& onMachine : PackagesOfFamily(rules::FamilyOf(dependency)))
        if (rules::Satisfies(onMachine, dependency, dependent)) newest = std::move(onMachine);
    return newest;  // the family comes in version order
}

// The packages that registering `fullName` registers, the main one last: a bundle's, by the
// bundle's name, else the package alone.
DeploymentOutcome PackagesToRegister(const std::u16string& fullName,
                                     std::vector<rules::PackageFile>& packages) {
    const auto bundle = FindBundle(fullName);
    if (!bundle) {
        auto package = FindPackage(fullName);
        if (!package) return NotOnMachine(fullName, u"it is not staged on this computer.");
        // The device families stay empty, since the repository record does not hold them.
        packages.push_back({std::move(*package), {}});
        return DeploymentOutcome::Success();
    }
    for (const auto& member : bundle->packages) {
        auto package = FindPackage(member);
        if (!package)
            return NotOnMachine(fullName, u"its package " + member + u" is not on this computer.");
        packages.push_back({std::move(*package), {}});
    }
    // Moves the first member to the end: {app, a, b} becomes {a, b, app}. The bundle must have at
    // least one member, and RegisterByFullName relies on back() being the application.
    std::rotate(packages.begin(), packages.begin() + 1, packages.end());  // its application last
    return DeploymentOutcome::Success();
}

}  // namespace

DeploymentOutcome RegisterByFullName(const std::u16string& fullName,
                                     const std::vector<std::u16string>& dependencyFullNames,
                                     bool forceApplicationShutdown, const std::string& user) {
    Change change;
    std::vector<rules::PackageFile> packages;
    if (auto found = PackagesToRegister(fullName, packages); !found.Succeeded()) return found;
    // A reference into `packages`, so that vector must not grow or be reordered from here on.
    const Package& main = packages.back().package;
    std::vector<Package> dependencies;
    for (const auto& dependencyName : dependencyFullNames) {
        auto dependency = FindPackage(dependencyName);
        if (!dependency)
            return NotOnMachine(fullName, u"its dependency package " + dependencyName +
                                              u" is not on this computer.");
        dependencies.push_back(std::move(*dependency));
    }
    // A resource or optional package needs its main package registered for the user, or
    // registered with it.
    for (const rules::PackageFile& package : packages)
        if (auto belongs = rules::CheckMainPackage(package, packages, user); !belongs.Succeeded())
            return belongs;
    if (auto resolved = rules::ResolveDependencies(main, dependencies); !resolved.Succeeded())
        return resolved;
    // Adds what the caller did not name. A named package that fits is kept even if a newer one is
    // on the machine. Finding nothing is no error here, because ResolveDependencies has already
    // refused an unmet required dependency.
    for (const Dependency& declared : main.dependencies) {
        bool named = false;
        for (const Package& dependency : dependencies)
            named = named || rules::Satisfies(dependency, declared, main);
        if (!named)
            if (auto newest = NewestMeeting(declared, main))
                dependencies.push_back(std::move(*newest));
    }

    // Everything is checked before anything changes.
    for (const rules::PackageFile& package : packages) dependencies.push_back(package.package);
    // `dependencies` now holds everything to register, and steps[i] is the plan for
    // dependencies[i]. The records come from the repository, so their contents match and no step
    // needs to store a package.
    std::vector<rules::RegistrationStep> steps(dependencies.size());
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (auto planned =
                rules::PlanRegistration(dependencies[i], forceApplicationShutdown, user, steps[i]);
            !planned.Succeeded())
            return planned;
    // PlanRegistration skips the package's own full name, so its running apps are dealt with here.
    // The flag is the same for the whole loop: either the first running package refuses the
    // request, or all of them are closed.
    for (const rules::PackageFile& package : packages) {
        if (!AppsRunning(package.package.fullName)) continue;
        if (!forceApplicationShutdown) return rules::PackagesInUse(package.package.fullName);
        SetAppsRunning(package.package.fullName, false);
    }
    // Applied in list order, so the dependencies are registered before the packages that need
    // them.
    for (const rules::RegistrationStep& step : steps) rules::ApplyRegistration(step, user);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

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
    std::optional<Package> newest;
    for (Package& onMachine : PackagesOfFamily(rules::FamilyOf(dependency)))
        if (rules::Satisfies(onMachine, dependency, dependent)) newest = std::move(onMachine);
    return newest;  // the family comes in version order
}

}  // namespace

DeploymentOutcome RegisterByFullName(const std::u16string& fullName,
                                     const std::vector<std::u16string>& dependencyFullNames,
                                     bool forceApplicationShutdown, const std::string& user) {
    Change change;
    const auto main = FindPackage(fullName);
    if (!main) return NotOnMachine(fullName, u"it is not staged on this computer.");
    std::vector<Package> dependencies;
    for (const auto& dependencyName : dependencyFullNames) {
        auto dependency = FindPackage(dependencyName);
        if (!dependency)
            return NotOnMachine(fullName, u"its dependency package " + dependencyName +
                                              u" is not on this computer.");
        dependencies.push_back(std::move(*dependency));
    }
    if (auto resolved = rules::ResolveDependencies(*main, dependencies); !resolved.Succeeded())
        return resolved;
    for (const Dependency& declared : main->dependencies) {
        bool named = false;
        for (const Package& dependency : dependencies)
            named = named || rules::Satisfies(dependency, declared, *main);
        if (!named)
            if (auto newest = NewestMeeting(declared, *main))
                dependencies.push_back(std::move(*newest));
    }

    // Everything is checked before anything changes.
    std::vector<rules::RegistrationStep> steps(dependencies.size() + 1);
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (auto planned =
                rules::PlanRegistration(dependencies[i], forceApplicationShutdown, user, steps[i]);
            !planned.Succeeded())
            return planned;
    if (auto planned = rules::PlanRegistration(*main, forceApplicationShutdown, user, steps.back());
        !planned.Succeeded())
        return planned;
    if (AppsRunning(fullName)) {
        if (!forceApplicationShutdown) return rules::PackagesInUse(fullName);
        SetAppsRunning(fullName, false);
    }
    for (const rules::RegistrationStep& step : steps) rules::ApplyRegistration(step, user);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

/*
 * Marks a package family as provisioned for the whole machine, or takes that mark away. Both
 * requests check elevation before they open a Change, look for the family next, and commit after
 * their last write; each refusal comes before the first write.
 */
#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {

DeploymentOutcome ProvisionFamily(const std::u16string& familyName, bool elevated) {
    if (!elevated)
        return rules::RequiresElevation(u"Provisioning the package family " + familyName +
                                        u" for all users");
    Change change;
    // Takes in every version and architecture of the family, and the dependencies of each are
    // provisioned below. A dependency that nothing on the machine meets is passed over without an
    // error.
    const std::vector<Package> packages = PackagesOfFamily(familyName);
    if (packages.empty())
        return {kOpenPackageFailed, kPathNotFound,
                u"error " + rules::Hex(kPathNotFound) +
                    u": Windows cannot provision the package family " + familyName +
                    u" because no package of that family is staged on this computer."};
    // Every user who gets the family gets what its packages depend on.
    for (const Package& package : packages)
        for (const Dependency& dependency : package.dependencies)
            for (const Package& onMachine : PackagesOfFamily(rules::FamilyOf(dependency)))
                if (rules::Satisfies(onMachine, dependency, package))
                    Provision(onMachine.familyName);
    Provision(familyName);
    change.Commit();
    return DeploymentOutcome::Success();
}

DeploymentOutcome DeprovisionFamily(const std::u16string& familyName, bool elevated) {
    if (!elevated)
        return rules::RequiresElevation(u"Deprovisioning the package family " + familyName +
                                        u" for all users");
    Change change;
    // Refuses only if both are missing: a family still marked as provisioned can be deprovisioned
    // after its last package has gone.
    if (!IsProvisioned(familyName) && PackagesOfFamily(familyName).empty())
        return {kOpenPackageFailed, kPathNotFound,
                u"error " + rules::Hex(kPathNotFound) +
                    u": Windows cannot deprovision the package family " + familyName +
                    u" because no package of that family is on this computer."};
    // Names this family alone; the families that ProvisionFamily marked for its dependencies are
    // left as they are.
    Deprovision(familyName);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

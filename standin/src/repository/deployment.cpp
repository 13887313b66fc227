#include "repository/deployment.h"

#include "identity/name_composition.h"
#include "repository/applicability_rules.h"
#include "repository/deployment_rules.h"
#include "repository/request_files.h"

namespace standin::repository {

std::optional<Package> MakePackage(const std::u16string& name, const std::u16string& publisher,
                                   std::uint64_t version, std::uint32_t architecture,
                                   const std::u16string& resourceId) {
    identity::PackageIdentity id;
    id.name = name;
    id.publisher = publisher;
    id.version = version;
    id.architecture = architecture;
    id.resourceId = resourceId;
    auto fullName = identity::ComposeFullName(id);
    auto familyName = identity::ComposeFamilyName(id);
    // Either name can fail to compose; the caller then gets no value rather than a record with one
    // name missing.
    if (!fullName || !familyName) return std::nullopt;
    Package package;
    package.fullName = std::move(*fullName);
    package.familyName = std::move(*familyName);
    package.name = name;
    package.publisher = publisher;
    package.version = version;
    package.architecture = architecture;
    package.resourceId = resourceId;
    return package;
}

DeploymentOutcome AddPackage(const PackageLocation& package,
                             const std::vector<PackageLocation>& dependencies,
                             bool forceApplicationShutdown, const std::string& user) {
    rules::RequestFiles request;
    if (auto read = rules::ReadRequest(package, dependencies, request); !read.Succeeded())
        return read;
    // The files are read; from here on the repository changes as one, or not at all.
    Change change;
    if (auto checked = rules::CheckRequest(request.files, user); !checked.Succeeded())
        return checked;
    if (auto payload = rules::CheckPayloads(request); !payload.Succeeded()) return payload;

    // Everything is checked before anything changes.
    std::vector<rules::RegistrationStep> steps(request.files.size());
    for (std::size_t i = 0; i < request.files.size(); ++i)
        if (auto planned = rules::PlanRegistration(request.files[i].package,
                                                   forceApplicationShutdown, user, steps[i]);
            !planned.Succeeded())
            return planned;
    for (const rules::RegistrationStep& step : steps) rules::ApplyRegistration(step, user);
    for (const Bundle& bundle : request.bundles) PutBundle(bundle);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

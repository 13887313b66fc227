#include "package_file/read_error.h"
#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {
namespace {

// A staging whose file is missing fails as an install that failed, keeping what the reader said.
DeploymentOutcome ReadForStaging(const PackageLocation& location, Package& package) {
    DeploymentOutcome read = rules::ReadPackageFile(location, package);
    if (read.errorCode == kOpenPackageFailed &&
        (read.extendedErrorCode == package_file::kPathNotFound ||
         read.extendedErrorCode == package_file::kFileNotFound))
        read.errorCode = kInstallFailed;
    return read;
}

}  // namespace

DeploymentOutcome StagePackage(const PackageLocation& package,
                               const std::vector<PackageLocation>& dependencies) {
    Package main;
    if (auto read = ReadForStaging(package, main); !read.Succeeded()) return read;
    std::vector<Package> given(dependencies.size());
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (auto read = ReadForStaging(dependencies[i], given[i]); !read.Succeeded()) return read;
    // The files are read; from here on the repository changes as one, or not at all.
    Change change;
    if (auto resolved = rules::ResolveDependencies(main, given); !resolved.Succeeded())
        return resolved;
    if (auto payload = rules::CheckPayloads(package, dependencies); !payload.Succeeded())
        return payload;

    // Everything is checked before anything changes.
    std::vector<Package> toStore;
    given.push_back(std::move(main));
    for (const Package& staged : given) {
        bool onMachine = false;
        if (auto same = rules::CheckSameContents(staged, onMachine); !same.Succeeded()) return same;
        if (!onMachine) toStore.push_back(staged);
    }
    for (const Package& staged : toStore) PutPackage(staged);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

#include "package_file/read_error.h"
#include "repository/applicability_rules.h"
#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"

namespace standin::repository {
namespace {

// A staging whose file is missing fails as an install that failed, keeping what the reader said.
DeploymentOutcome ReadForStaging(const PackageLocation& location, rules::PackageFile& file) {
    DeploymentOutcome read = rules::ReadPackageFile(location, file);
    if (read.errorCode == kOpenPackageFailed &&
        (read.extendedErrorCode == package_file::kPathNotFound ||
         read.extendedErrorCode == package_file::kFileNotFound))
        read.errorCode = kInstallFailed;
    return read;
}

}  // namespace

DeploymentOutcome StagePackage(const PackageLocation& package,
                               const std::vector<PackageLocation>& dependencies) {
    // The dependency packages first, the package asked for last.
    std::vector<rules::PackageFile> files(dependencies.size() + 1);
    if (auto read = ReadForStaging(package, files.back()); !read.Succeeded()) return read;
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (auto read = ReadForStaging(dependencies[i], files[i]); !read.Succeeded()) return read;
    // The files are read; from here on the repository changes as one, or not at all.
    Change change;
    // Staged for nobody: a main package anywhere on the machine will do.
    if (auto checked = rules::CheckRequest(files, std::nullopt); !checked.Succeeded())
        return checked;
    if (auto payload = rules::CheckPayloads(package, dependencies, files); !payload.Succeeded())
        return payload;

    // Everything is checked before anything changes.
    std::vector<Package> toStore;
    for (const rules::PackageFile& staged : files) {
        bool onMachine = false;
        if (auto same = rules::CheckSameContents(staged.package, onMachine); !same.Succeeded())
            return same;
        if (!onMachine) toStore.push_back(staged.package);
    }
    for (const Package& staged : toStore) PutPackage(staged);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

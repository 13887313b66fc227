#include "package_file/read_error.h"
#include "repository/applicability_rules.h"
#include "repository/deployment_requests.h"
#include "repository/deployment_rules.h"
#include "repository/request_files.h"

namespace standin::repository {
namespace {

// A staging whose file is missing fails as an install that failed, keeping what the reader said.
DeploymentOutcome AsStaging(DeploymentOutcome read) {
    if (read.errorCode == kOpenPackageFailed &&
        (read.extendedErrorCode == package_file::kPathNotFound ||
         read.extendedErrorCode == package_file::kFileNotFound))
        read.errorCode = kInstallFailed;
    return read;
}

}  // namespace

DeploymentOutcome StagePackage(const PackageLocation& package,
                               const std::vector<PackageLocation>& dependencies) {
    rules::RequestFiles request;
    if (auto read = AsStaging(rules::ReadRequest(package, dependencies, request));
        !read.Succeeded())
        return read;
    // The files are read; from here on the repository changes as one, or not at all.
    Change change;
    // Staged for nobody: a main package anywhere on the machine will do.
    if (auto checked = rules::CheckRequest(request.files, std::nullopt); !checked.Succeeded())
        return checked;
    if (auto payload = rules::CheckPayloads(request); !payload.Succeeded()) return payload;

    // Everything is checked before anything changes.
    std::vector<Package> toStore;
    for (const rules::PackageFile& staged : request.files) {
        bool onMachine = false;
        if (auto same = rules::CheckSameContents(staged.package, onMachine); !same.Succeeded())
            return same;
        if (!onMachine) toStore.push_back(staged.package);
    }
    for (const Package& staged : toStore) PutPackage(staged);
    for (const Bundle& bundle : request.bundles) PutBundle(bundle);
    change.Commit();
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

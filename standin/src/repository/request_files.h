// The files of a deployment request read into what the repository keeps: each location a package
// file, or a bundle whose packages for this machine are chosen; and their payloads read again as
// staging reads them.
#pragma once

#include <string>
#include <vector>

#include "package_file/bundle_manifest.h"
#include "repository/deployment_rules.h"

namespace standin::repository::rules {

// A file to read again at staging: a package file, or the chosen payloads of a bundle file.
struct PayloadCheck {
    std::string path;
    std::string contentHash;  // of the whole file, when it was read
    // A bundle's chosen packages (its application package among them); none: a package file.
    std::vector<package_file::BundlePackage> payloads;
};

struct RequestFiles {
    // The dependency packages first, then the packages of the location asked for: a bundle's
    // resource packages, and last the package asked for, or the bundle's application package.
    std::vector<PackageFile> files;
    std::vector<Bundle> bundles;       // the bundle records the request keeps
    std::vector<PayloadCheck> checks;  // the location asked for first, then the dependencies
};

// Reads the location asked for, then its dependency packages, into `request`: the first file
// that cannot be read, is not signed as the trust store requires, or is a bundle without an
// application package for this machine refuses them all.
DeploymentOutcome ReadRequest(const PackageLocation& package,
                              const std::vector<PackageLocation>& dependencies,
                              RequestFiles& request);

// Reads the request's files again as staging them does: each block checked against its block
// map, the first bad one refusing them all; a file that changed since it was read is refused.
DeploymentOutcome CheckPayloads(const RequestFiles& request);

}  // namespace standin::repository::rules

// A bundle's payload packages against their Package elements: where each one lies in the
// bundle's archive, and whether the package found there is the one its element describes.
#pragma once

#include <optional>
#include <variant>

#include "package_file/bundle_manifest.h"
#include "package_file/zip_directory.h"

namespace standin::package_file {

// The entry of `directory` that holds the payload stored in the bundle: the one named by its
// FileName (without regard to case), stored, its data exactly the Size bytes at Offset.
std::variant<const ZipEntryRecord*, ManifestProblem> FindPayloadEntry(const ZipDirectory& directory,
                                                                      const BundlePackage& package);

// Whether the payload read for `package` is that package: the bundle's Name and Publisher, the
// element's Version, Architecture and ResourceId, and no framework.
std::optional<ManifestProblem> CheckPayloadIdentity(const BundleManifest& bundle,
                                                    const BundlePackage& package,
                                                    const PackageManifest& payload);

}  // namespace standin::package_file

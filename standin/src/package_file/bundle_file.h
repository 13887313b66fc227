// The stand-in's reader of bundle files (.msixbundle/.appxbundle) as deployment opens one: the
// bundle's archive, footprint and signature, its manifest, and every payload stored in it read
// in place by the package reader and matched against its Package element.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "package_file/bundle_manifest.h"
#include "package_file/package_file.h"
#include "package_file/trust_list.h"

namespace standin::package_file {

struct BundleFile {
    BundleManifest manifest;
    std::vector<PackageManifest> payloads;  // in the order of manifest.packages
    std::string contentHash;                // SHA-256 of the whole bundle file, lower-case hex
};

// Reads the bundle at the host path `path`, its signature checked against `trust`; a bundle
// without a signature is refused, a payload needs none of its own. Never throws for bad input.
std::variant<BundleFile, ReadError> ReadBundle(const std::string& path, const TrustList& trust);

// Whether the file at `path` is read as a bundle: an archive with
// AppxMetadata/AppxBundleManifest.xml and no AppxManifest.xml, whatever its file name says.
// False for any file that cannot be read so far; the package reader says why.
bool IsBundle(const std::string& path);

// Reads the payloads of `packages` in the bundle at `path` as staging them does, each block
// checked against the payload's block map: the failure of the first bad one, or none. The
// bundle must still be the one read before, whose SHA-256 was `contentHash`.
std::optional<ReadError> CheckBundlePayloads(const std::string& path,
                                             const std::string& contentHash,
                                             const std::vector<BundlePackage>& packages);

}  // namespace standin::package_file

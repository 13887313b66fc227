// The archive side of a package file: opens the file the caller named (a regular file only,
// without blocking on anything else), checks its ZIP structure, takes AppxManifest.xml out of
// its root and hashes its bytes, bounded in entries and size whatever the archive claims.
#pragma once

#include <string>
#include <variant>

#include "package_file/package_file.h"
#include "package_file/signature.h"
#include "package_file/trust_list.h"

namespace standin::package_file {

struct PackageArchive {
    std::string manifest;      // the bytes of AppxManifest.xml, at most kMaxManifestBytes
    std::string contentHash;   // SHA-256 of the whole file, lower-case hex
    SignatureCheck signature;  // checked against the trust list the caller gave
};

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path,
                                                           const TrustList& trust);

}  // namespace standin::package_file

// The archive side of a package file: opens the file the caller named (a regular file only,
// without blocking on anything else), checks its ZIP structure, takes AppxManifest.xml out of
// its root and hashes its bytes, bounded in entries and size whatever the archive claims.
#pragma once

#include <string>
#include <variant>

#include "package_file/package_file.h"
#include "package_file/package_source.h"

namespace standin::package_file {

struct PackageArchive {
    std::string manifest;     // the bytes of AppxManifest.xml, at most kMaxManifestBytes
    std::string contentHash;  // SHA-256 of the whole file, lower-case hex
};

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path);
// The same for a package file already open (a payload in place in its bundle); `path` names it
// in messages.
std::variant<PackageArchive, ReadError> ReadPackageArchive(const PackageSource& file,
                                                           const std::string& path);

}  // namespace standin::package_file

// The content hash that tells a package file from a rebuilt one with the same identity.
#pragma once

#include <optional>
#include <string>

#include "package_file/package_source.h"

namespace standin::package_file {

// SHA-256 of all bytes of the package file, as lower-case hex; nullopt when reading fails
// (the file's ReadFailure tells why). Each host hashes with its own library.
std::optional<std::string> Sha256Hex(const PackageSource& file);

}  // namespace standin::package_file

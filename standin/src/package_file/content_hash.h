// The content hash that tells a package file from a rebuilt one with the same identity.
#pragma once

#include <optional>
#include <string>

namespace standin::package_file {

// SHA-256 of all bytes of the open file `fd` (read from offset 0, the file offset is left
// alone), as lower-case hex; nullopt when reading fails (errno tells why).
std::optional<std::string> Sha256Hex(int fd);

}  // namespace standin::package_file

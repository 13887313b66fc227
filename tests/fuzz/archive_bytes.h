// Package archives written as bytes in memory, for fuzz targets that need one per input: the
// manifest (deflated or stored) beside the fixed parts of a package, without a file system or
// a ZIP library's writer on the way.
#pragma once

#include <optional>
#include <string>

namespace kelvo::fuzz {

// A ZIP archive whose root holds AppxManifest.xml with `manifest` as its bytes,
// [Content_Types].xml and AppxBlockMap.xml, and last, when given, AppxSignature.p7x with
// `signature` as its bytes (stored).
std::string PackageArchiveBytes(const std::string& manifest, bool deflated,
                                const std::optional<std::string>& signature = std::nullopt);

}  // namespace kelvo::fuzz

// Package archives written as bytes in memory, for fuzz targets that need one per input: the
// manifest (deflated or stored) with the footprint the package builder computes for it,
// without a file system or a ZIP library's writer on the way.
#pragma once

#include <optional>
#include <string>

namespace kelvo::fuzz {

// A ZIP archive whose root holds AppxManifest.xml with `manifest` as its bytes, and the
// AppxBlockMap.xml and [Content_Types].xml that describe it; last, when given, AppxSignature.p7x
// with `signature` as its bytes (stored).
std::string PackageArchiveBytes(const std::string& manifest, bool deflated,
                                const std::optional<std::string>& signature = std::nullopt);

}  // namespace kelvo::fuzz

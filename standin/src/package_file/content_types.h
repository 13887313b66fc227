// [Content_Types].xml: the type of each part of the package, by an Override of its name or the
// Default of its extension. Every part must have one; the document itself is no part.
#pragma once

#include <optional>
#include <string_view>

#include "package_file/package_file.h"
#include "package_file/zip_directory.h"

namespace standin::package_file {

// The largest [Content_Types].xml and AppxBlockMap.xml read, in uncompressed bytes.
constexpr std::uint64_t kMaxFootprintPartBytes = 32u << 20;

// Refuses content types that are no XML of their schema, with invalid or repeated entries, or
// that leave a part of `directory` without a type.
std::optional<ReadError> CheckContentTypes(std::string_view bytes, const ZipDirectory& directory);

}  // namespace standin::package_file

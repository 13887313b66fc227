// A package's footprint in its archive: the entries' names and methods, the parts every package
// must hold, and the parts no package may hold. Checked from the central directory, before any
// entry is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "package_file/archive_kind.h"
#include "package_file/package_file.h"
#include "package_file/zip_directory.h"

namespace standin::package_file {

inline constexpr char kManifestName[] = "AppxManifest.xml";
inline constexpr char kBlockMapName[] = "AppxBlockMap.xml";
inline constexpr char kContentTypesName[] = "[Content_Types].xml";
inline constexpr char kSignatureName[] = "AppxSignature.p7x";
inline constexpr char kCatalogName[] = "AppxMetadata/CodeIntegrity.cat";

// Where the footprint's parts are among the directory's entries.
struct FootprintParts {
    std::size_t manifest = 0;
    std::size_t blockMap = 0;
    std::optional<std::size_t> contentTypes;  // its absence is the content types' failure
    std::optional<std::size_t> signature;
    std::optional<std::size_t> catalog;
};

// Archive names compare without regard to ASCII case, as the platform's part names do.
bool SameName(std::string_view a, std::string_view b) noexcept;
// The name in ASCII lower case, for comparing names as SameName does.
std::string FoldedName(std::string_view name);

// The parts a block map never lists: itself, the content types, the signature and the catalog.
bool IsFootprintFile(std::string_view name) noexcept;

// Refuses an archive with two entries of one name or an entry it cannot read (a method other
// than stored or deflated, encryption), one that lacks a required part (the manifest, the block
// map, the signature beside a code integrity catalog) and one with OPC relationships or
// interleaved pieces; else finds the parts.
// A bundle's manifest is AppxMetadata/AppxBundleManifest.xml in the place of AppxManifest.xml.
std::variant<FootprintParts, ReadError> CheckFootprint(const ZipDirectory& directory,
                                                       const std::string& path,
                                                       ArchiveKind kind = ArchiveKind::kPackage);

}  // namespace standin::package_file

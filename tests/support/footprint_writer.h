// The footprint documents that the package and bundle builders write, in one place: the block
// map of an archive's files and the content types of its parts, around the footprint's own
// parts (the block map's Override first, the signature's last when the archive is to be signed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/package_builder.h"

namespace kelvo::testing {

inline constexpr char kBlockMapPart[] = "AppxBlockMap.xml";
inline constexpr char kContentTypesPart[] = "[Content_Types].xml";
inline constexpr char kSignaturePart[] = "AppxSignature.p7x";
inline constexpr char kCatalogPart[] = "AppxMetadata/CodeIntegrity.cat";

// A local header's fixed bytes: the archive writer adds no extra field, so an entry's local
// header is these and its name.
inline constexpr std::uint64_t kLocalHeaderBytes = 30;

const char* HashMethodUri(HashMethod method);

// How the block map lists an archive entry: its name with '\' between folders, its sizes and
// one hash per 64 KiB block, with each block's deflated size when the entry is deflated.
BlockMapFile ListedFile(std::string_view name, std::string_view bytes, bool compressed,
                        HashMethod method);

std::string BlockMapXml(const BlockMapSpec& map);

// The types of an archive's own parts: Default elements by extension (no dot) and Override
// elements by part name (with the leading '/'), each written in the order given.
struct ContentTypesSpec {
    std::vector<std::pair<std::string, std::string>> defaults;
    std::vector<std::pair<std::string, std::string>> overrides;
};

// [Content_Types].xml: the block map's Override, then the parts' types, then (for an archive
// that is to be signed) the signature's Override, which the signer appends.
std::string ContentTypesXml(const ContentTypesSpec& types, bool forSigning);

}  // namespace kelvo::testing

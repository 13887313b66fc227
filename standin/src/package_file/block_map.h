// AppxBlockMap.xml: the hash of each 64 KiB block of every file of the package, and the size
// and local header size the archive must give each file. Parsed at open and checked against the
// central directory; the hashes are checked as the files are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package_file/archive_kind.h"
#include "package_file/package_file.h"
#include "package_file/zip_directory.h"
#include "runtime/sha256.h"

namespace standin::package_file {

constexpr std::uint64_t kBlockBytes = 65536;

struct BlockMapBlock {
    std::vector<unsigned char> hash;    // of the uncompressed block
    std::optional<std::uint64_t> size;  // its bytes in the archive, for a deflated file
};

struct BlockMapFile {
    std::string name;  // with '/' between folders, as the archive names it
    std::uint64_t size = 0;
    std::uint64_t lfhSize = 0;
    std::vector<BlockMapBlock> blocks;
    std::size_t entry = 0;  // its index in the directory, once checked against it
};

struct BlockMap {
    std::string xmlNamespace;
    std::string hashMethodUri;
    DigestAlgorithm hashMethod = DigestAlgorithm::kSha256;
    std::vector<BlockMapFile> files;  // in the block map's order
};

// The block map in `bytes`, or why it is no block map of the schema.
std::variant<BlockMap, ReadError> ParseBlockMap(std::string_view bytes);

// Refuses a block map that does not describe the archive: every entry but the footprint's own
// files listed once (the manifest too), no other name, and each file's size, block count, block
// sizes and local header size as the directory gives them. Sets each file's entry.
// A bundle's block map lists its manifest alone: its payloads carry block maps of their own.
std::optional<ReadError> CheckBlockMap(BlockMap& map, const ZipDirectory& directory,
                                       ArchiveKind kind = ArchiveKind::kPackage);

}  // namespace standin::package_file

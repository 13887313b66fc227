// Reading a file of the package as its block map describes it: block by block, each checked
// against its hash before the next is read, as the platform checks a package's files when it
// reads them.
#pragma once

#include <optional>
#include <string>

#include "package_file/block_map.h"

typedef struct zip zip_t;

namespace standin::package_file {

// Why a file failed its blocks: kBlockHashInvalid, kCorruptContent (a deflate stream or
// checksum that does not hold), or kInvalidData (a block shorter than its file's size says),
// with a sentence naming the file and block.
struct BlockProblem {
    HRESULT code;
    std::string detail;
};

// Reads `file` (an entry of `archive`, whose directory the block map was checked against) and
// checks each block with `method`; its bytes are appended to `content` unless it is null.
std::optional<BlockProblem> ReadBlocks(zip_t* archive, const BlockMapFile& file,
                                       DigestAlgorithm method, std::string* content);

}  // namespace standin::package_file

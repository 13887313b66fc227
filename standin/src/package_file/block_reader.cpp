/*
 * Reads one file out of an open archive in the blocks its block map lists and stops at the first
 * block that fails. ReadBlocks drives the loop over one libzip stream, so blocks must be read in
 * order. BlockText and ReadFailure turn a failure into the code and sentence the caller gets.
 */
#include "package_file/block_reader.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

struct EntryCloser {
    void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// Blocks are counted from one in messages, so index 0 reads as "Block 1 of ...".
std::string BlockText(const BlockMapFile& file, std::size_t block) {
    return "Block " + std::to_string(block + 1) + " of " + file.name;
}

// What libzip reports of an entry's data, in the platform's codes: a stream that ends early
// (libzip: an inconsistent size) is a short block, anything else corrupt content.
BlockProblem ReadFailure(zip_file_t* entry, const BlockMapFile& file, std::size_t block) {
    const int code = zip_error_code_zip(zip_file_get_error(entry));
    if (code == ZIP_ER_INCONS)
        return {kInvalidData, BlockText(file, block) + " is shorter than the file's size says."};
    return {kCorruptContent, BlockText(file, block) + " cannot be read."};
}

}  // namespace

std::optional<BlockProblem> ReadBlocks(zip_t* archive, const BlockMapFile& file,
                                       DigestAlgorithm method, std::string* content) {
    const Entry entry(zip_fopen_index(archive, file.entry, 0));
    if (!entry) return BlockProblem{kCorruptContent, file.name + " cannot be opened."};
    std::vector<unsigned char> buffer(kBlockBytes);
    std::uint64_t left = file.size;
    for (std::size_t block = 0; block < file.blocks.size(); ++block) {
        // The last block is cut to what remains: a size of 150000 gives blocks of 65536, 65536 and
        // 18928 bytes.
        const std::size_t length = static_cast<std::size_t>(std::min(left, kBlockBytes));
        std::size_t got = 0;
        // zip_fread may return fewer bytes than asked, so the block is filled piece by piece
        // before it is hashed.
        while (got < length) {
            const zip_int64_t read = zip_fread(entry.get(), buffer.data() + got, length - got);
            if (read < 0) return ReadFailure(entry.get(), file, block);
            if (read == 0)
                return BlockProblem{kInvalidData, BlockText(file, block) +
                                                      " is shorter than the file's size says."};
            got += static_cast<std::size_t>(read);
        }
        if (Digest::Of(method, buffer.data(), length) != file.blocks[block].hash)
            return BlockProblem{kBlockHashInvalid,
                                BlockText(file, block) + " does not match its hash."};
        // Appended only once the hash holds, so on failure `content` keeps the earlier, matching
        // blocks and not the bad one.
        if (content != nullptr)
            content->append(reinterpret_cast<const char*>(buffer.data()), length);
        left -= length;
    }
    // The end of the data, where libzip checks its checksum; data past the size is corrupt too.
    unsigned char extra;
    const zip_int64_t read = zip_fread(entry.get(), &extra, 1);
    if (read != 0)
        return BlockProblem{kCorruptContent,
                            file.name + (read > 0 ? " holds more data than its size says."
                                                  : " fails its checksum.")};
    return std::nullopt;
}

}  // namespace standin::package_file

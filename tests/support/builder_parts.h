// The package builder's pieces that its files share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::testing {

// A package's file deflated block by block, as its block map describes it: each 64 KiB block
// ends with a full flush (so that it can be inflated on its own), and the stream with the
// final empty block.
struct DeflatedBytes {
    std::string bytes;                      // the raw deflate stream
    std::vector<std::uint64_t> blockSizes;  // each block's share of it, the final 2 bytes aside
};

DeflatedBytes DeflateInBlocks(std::string_view plain);

std::string XmlEscaped(std::string_view text);

}  // namespace kelvo::testing

/*
 * Turns plain bytes into one raw deflate stream in which a block can be inflated without the
 * blocks before it. DeflateInBlocks feeds a single z_stream block by block, and Drain moves
 * whatever zlib produces into the growing output, whose length before and after gives the block's
 * size.
 */
#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "support/builder_parts.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

struct StreamEnd {
    void operator()(z_stream* stream) const noexcept { deflateEnd(stream); }
};

// Runs deflate with `flush` until it has taken all its input and has room left over.
void Drain(z_stream& stream, int flush, std::string& out) {
    // The buffer's size is no limit: a completely filled buffer means more output may be pending,
    // so deflate runs again.
    unsigned char buffer[16384];
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        const int result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
}

}  // namespace

DeflatedBytes DeflateInBlocks(std::string_view plain) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflate cannot start");
    const std::unique_ptr<z_stream, StreamEnd> end(&stream);
    DeflatedBytes deflated;
    for (std::size_t at = 0; at < plain.size(); at += kBlockBytes) {
        const std::size_t length = std::min<std::size_t>(kBlockBytes, plain.size() - at);
        const std::size_t before = deflated.bytes.size();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data() + at));
        stream.avail_in = static_cast<uInt>(length);
        Drain(stream, Z_FULL_FLUSH, deflated.bytes);
        deflated.blockSizes.push_back(deflated.bytes.size() - before);
    }
    // Finishing without input adds the closing empty block, which no entry of blockSizes counts.
    // Empty input yields that block alone and no sizes.
    stream.next_in = nullptr;
    stream.avail_in = 0;
    Drain(stream, Z_FINISH, deflated.bytes);
    return deflated;
}

}  // namespace kelvo::testing

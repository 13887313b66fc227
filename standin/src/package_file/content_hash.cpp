/*
 * Hashes a package file in 64 KiB reads, so memory use does not grow with file size, and writes
 * the digest as hex.
 */
#include "package_file/content_hash.h"

#include "runtime/sha256.h"

namespace standin::package_file {

std::optional<std::string> Sha256Hex(const PackageSource& file) {
    Sha256 digest;
    unsigned char buffer[65536];
    std::uint64_t offset = 0;
    for (;;) {
        // A short read is fine, because the offset advances by the bytes actually read; only 0
        // ends the file.
        const std::int64_t got = file.ReadAt(offset, buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        digest.Update(buffer, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(sizeof(Sha256Digest) * 2);
    // High half first: byte 0xAF becomes "af".
    for (const unsigned char byte : digest.Finish()) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0xF]);
    }
    return hex;
}

}  // namespace standin::package_file

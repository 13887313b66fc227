/*
 * Writes a ZIP archive byte by byte into a string. The package builder supplies the entries; one
 * pass over them fills two buffers side by side, the local headers with their data and the central
 * directory. These are then joined and closed by the end record. Offsets in the directory hold
 * only because the local part comes first in the result.
 */
#include "fuzz/archive_bytes.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "support/builder_parts.h"
#include "support/package_builder.h"

namespace kelvo::fuzz {
namespace {

// Appends the low `count` bytes of the value, lowest first, as ZIP stores its numbers: 0x04034b50
// with 4 becomes 50 4B 03 04. `count` must not exceed 8, the size of the buffer.
void Append(std::string& bytes, std::uint64_t value, int count) {
    char little[8];
    for (int i = 0; i < count; ++i) little[i] = static_cast<char>(value >> (8 * i));
    bytes.append(little, static_cast<std::size_t>(count));
}

}  // namespace

std::string PackageArchiveBytes(const std::string& manifest, bool deflated,
                                const std::optional<std::string>& signature) {
    testing::PackageLayout layout;
    layout.manifestXml = manifest;
    layout.manifestCompressed = deflated;
    layout.forSigning = signature.has_value();
    // The builder's entries and footprint, its deflate streams block by block: the block map
    // holds for every input, and the reader reaches the manifest (or the signature).
    std::vector<testing::ArchiveEntry> entries = testing::PackageArchiveEntries(layout);
    // Added after the builder has made its entries, so the footprint is computed without these
    // bytes.
    if (signature) entries.push_back({"AppxSignature.p7x", *signature, false});
    // Kept between inputs, so that their memory is reused.
    static std::string locals;
    // Static buffers mean that calls must not overlap; both are emptied before use.
    static std::string central;
    locals.clear();
    central.clear();
    for (const testing::ArchiveEntry& entry : entries) {
        const std::string& data = entry.bytes;
        const std::string stored =
            entry.compressed ? testing::DeflateInBlocks(data).bytes : std::string();
        // Both operands are const strings, so this binds to one of them without a copy.
        const std::string& written = entry.compressed ? stored : data;
        // ZIP wants the checksum of the uncompressed bytes, also for a deflated entry.
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        const std::string& name = entry.name;
        // Taken before the header is appended, so it is where this entry begins: 0 for the first,
        // and 146 for the next if the first has a 16-byte name and 100 written bytes (30 + 16 +
        // 100).
        const std::uint64_t offset = locals.size();
        const int method = entry.compressed ? 8 : 0;
        Append(locals, 0x04034b50, 4);
        Append(locals, 20, 2);
        Append(locals, 0, 2);
        Append(locals, method, 2);
        Append(locals, 0, 4);  // time and date
        Append(locals, crc, 4);
        Append(locals, written.size(), 4);
        Append(locals, data.size(), 4);
        Append(locals, name.size(), 2);
        Append(locals, 0, 2);
        locals += name;
        locals += written;

        // Method, checksum, sizes and name repeat the local header's and must agree with it.
        Append(central, 0x02014b50, 4);
        Append(central, 20, 2);
        Append(central, 20, 2);
        Append(central, 0, 2);
        Append(central, method, 2);
        Append(central, 0, 4);
        Append(central, crc, 4);
        Append(central, written.size(), 4);
        Append(central, data.size(), 4);
        Append(central, name.size(), 2);
        Append(central, 0, 6);  // extra and comment lengths, disk
        Append(central, 0, 2);  // internal attributes
        Append(central, 0, 4);  // external attributes
        Append(central, offset, 4);
        central += name;
    }
    std::string bytes;
    // 22 is the length of the end record without a comment.
    bytes.reserve(locals.size() + central.size() + 22);
    bytes += locals;
    bytes += central;
    Append(bytes, 0x06054b50, 4);
    Append(bytes, 0, 4);
    // The count is written twice: entries on this disk, then in the whole archive.
    Append(bytes, entries.size(), 2);
    Append(bytes, entries.size(), 2);
    Append(bytes, central.size(), 4);
    // The directory starts right behind the local part, so that part's size is its offset.
    Append(bytes, locals.size(), 4);
    Append(bytes, 0, 2);
    return bytes;
}

}  // namespace kelvo::fuzz

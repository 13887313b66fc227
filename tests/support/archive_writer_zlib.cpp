// ZIP archives for tests on Windows, where the toolchain has no ZIP library: zlib's raw
// deflate inside the smallest writer of local headers, central directory and end record
// (no ZIP64: test archives stay far below its limits).
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

// A fixed modification time (2023-11-14 22:13:20, DOS form) keeps equal descriptions
// bitwise identical.
constexpr std::uint16_t kDosTime = 22 << 11 | 13 << 5 | 20 / 2;
constexpr std::uint16_t kDosDate = (2023 - 1980) << 9 | 11 << 5 | 14;
constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Deflated(const std::string& bytes) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start deflate");
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("cannot deflate");
    return out;
}

std::uint32_t Size32(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("test archive entries stay below 4 GiB");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ArchiveEntry& entry : entries) {
        const std::uint16_t method = entry.compressed ? kDeflated : kStored;
        const std::string data = entry.compressed ? Deflated(entry.bytes) : entry.bytes;
        const auto crc = static_cast<std::uint32_t>(
            crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(entry.bytes.data()),
                  static_cast<uInt>(entry.bytes.size())));
        const std::uint32_t offset = Size32(archive.size());
        // Fields shared by the local header and the central directory record.
        std::string common;
        Put16(common, kVersion);
        Put16(common, 0);  // flags
        Put16(common, method);
        Put16(common, kDosTime);
        Put16(common, kDosDate);
        Put32(common, crc);
        Put32(common, Size32(data.size()));
        Put32(common, Size32(entry.bytes.size()));
        Put16(common, Size32(entry.name.size()));
        Put16(common, 0);  // extra field length

        archive += std::string("PK\x03\x04", 4) + common + entry.name + data;

        directory += std::string("PK\x01\x02", 4);
        Put16(directory, kVersion);  // made by
        directory += common;
        Put16(directory, 0);  // comment length
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += entry.name;
    }
    const std::uint32_t directoryOffset = Size32(archive.size());
    archive += directory;
    archive += std::string("PK\x05\x06", 4);
    Put16(archive, 0);  // this disk
    Put16(archive, 0);  // the directory's disk
    Put16(archive, Size32(entries.size()));
    Put16(archive, Size32(entries.size()));
    Put32(archive, Size32(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment length
    WriteFile(path, archive);
}

}  // namespace kelvo::testing

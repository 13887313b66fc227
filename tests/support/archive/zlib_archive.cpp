// Package archives written with zlib, for a toolchain without libzip (Windows): deflate and the
// checksums are zlib's; the ZIP records around them are the few that a reader needs (one local
// header per entry, the central directory, the end record), with UTF-8 names.
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

// 2023-11-14 22:13:20, as the other host's builder stamps its entries.
constexpr std::uint16_t kDosTime = (22 << 11) | (13 << 5) | (20 / 2);
constexpr std::uint16_t kDosDate = ((2023 - 1980) << 9) | (11 << 5) | 14;
constexpr std::uint16_t kUtf8Names = 1 << 11;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;  // 2.0: deflate

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Raw deflate (no zlib header), as ZIP stores it.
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

}  // namespace

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ArchiveEntry& entry : entries) {
        const std::string data = entry.compressed ? Deflated(entry.bytes) : entry.bytes;
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.data()),
                                             static_cast<uInt>(entry.bytes.size())));
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const std::uint16_t method = entry.compressed ? kDeflated : kStored;
        // The fields that the local header and the central directory share.
        std::string common;
        Put16(common, kVersion);
        Put16(common, kUtf8Names);
        Put16(common, method);
        Put16(common, kDosTime);
        Put16(common, kDosDate);
        Put32(common, crc);
        Put32(common, static_cast<std::uint32_t>(data.size()));
        Put32(common, static_cast<std::uint32_t>(entry.bytes.size()));
        Put16(common, static_cast<std::uint32_t>(entry.name.size()));
        Put16(common, 0);  // extra field

        Put32(archive, 0x04034B50);
        archive += common;
        archive += entry.name;
        archive += data;

        Put32(directory, 0x02014B50);
        Put16(directory, kVersion);  // made by
        directory += common;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += entry.name;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    Put32(archive, 0x06054B50);
    Put16(archive, 0);  // this disk
    Put16(archive, 0);  // the directory's disk
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);  // comment
    WriteFile(path, archive);
}

}  // namespace kelvo::testing

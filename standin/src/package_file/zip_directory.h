// The entries of a package archive as its central directory and local headers lay them out.
// libzip reads the entries' contents; what a package's block map and signature cover is the
// layout itself (where each record is, how large each local header is), which no ZIP library
// exposes, so it is read here from the records.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "package_file/package_source.h"
#include "package_file/zip_structure.h"

namespace standin::package_file {

struct ZipEntryRecord {
    std::string name;  // the bytes the directory stores
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    // 30 + name + extra field of the local header, as the local header itself gives them.
    std::uint64_t localHeaderSize = 0;
    std::uint16_t localExtraLength = 0;
    std::uint64_t directoryRecordOffset = 0;
    std::uint64_t directoryRecordSize = 0;

    bool hasDataDescriptor() const noexcept { return (flags & 0x0008) != 0; }
    std::uint64_t dataOffset() const noexcept { return localHeaderOffset + localHeaderSize; }
};

struct ZipDirectory {
    ZipStructure structure;
    std::vector<ZipEntryRecord> entries;  // in the central directory's order
};

// The directory of the archive whose structure `CheckZipStructure` accepted, or why its records
// are not what a ZIP archive holds.
std::variant<ZipDirectory, ZipProblem> ReadZipDirectory(const PackageSource& file,
                                                        const ZipStructure& structure);

}  // namespace standin::package_file

// The central directory of a ZIP archive, as far as a package reader needs it: where the
// entries are, what they are named and how their data is stored. ZIP64 end records and
// extra fields are understood; multi-disk archives are refused.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host_file.h"
#include "package_file/package_file.h"

namespace standin::package_file {

// An archive claiming more entries than kMaxArchiveEntries, or a central directory larger than
// kMaxCentralDirectoryBytes, is refused before its directory is read: the same bounds as on
// every host.

struct ZipEntry {
    std::string name;  // raw bytes as stored
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;
    std::uint64_t centralDirectoryOffset = 0;  // entry data lies before it
};

// Why the file is no readable ZIP archive, worded as a sentence fragment.
struct ZipStructureError {
    std::string reason;
};

// Reads and checks the end record and the central directory: every record inside the
// directory, the directory inside the file, one disk, at most kMaxArchiveEntries entries.
std::variant<ZipDirectory, ZipStructureError> ReadZipDirectory(const HostFile& file,
                                                               std::uint64_t fileSize);

// Where the entry's data starts (after its local header), checked to end before the
// central directory.
std::variant<std::uint64_t, ZipStructureError> EntryDataOffset(const HostFile& file,
                                                               const ZipDirectory& directory,
                                                               const ZipEntry& entry);

}  // namespace standin::package_file

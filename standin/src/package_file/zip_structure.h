// The ZIP structure of a package file, checked from its end before anything else is read: the
// end of central directory record (ZIP64 too) and what it claims for the central directory.
// A file that fails here is refused without reading or hashing the rest of it, and an archive
// is refused for its number of entries before any library holds them all in memory.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "package_file/package_source.h"

namespace standin::package_file {

struct ZipStructure {
    std::uint64_t entries = 0;
    std::uint64_t centralDirectoryOffset = 0;
    std::uint64_t centralDirectorySize = 0;
    // Where the records after the central directory start: the ZIP64 end of central directory
    // record when there is one, else the end of central directory record. They run to the end
    // of the file (with the end record's comment).
    std::uint64_t endRecordsOffset = 0;
    bool zip64 = false;
};

// Why a file is no ZIP archive that the reader takes: the archive code the platform gives the
// case (OPC_E_ZIP_*) and a reason, a phrase about the file ("its central directory is ...").
struct ZipProblem {
    HRESULT code;
    std::string reason;
};

// The structure of the package file, or why it is no archive that the reader takes.
std::variant<ZipStructure, ZipProblem> CheckZipStructure(const PackageSource& file);

}  // namespace standin::package_file

#include "package_file/zip_structure.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "package_file/package_file.h"
#include "package_file/read_error.h"
#include "package_file/zip_bytes.h"

namespace standin::package_file {
namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::uint64_t kCentralEntryMinSize = 46;

// Where the end of central directory record starts in `tail` (the file's last bytes): the
// last signature whose record, with its comment, fits in the file.
std::optional<std::size_t> FindEndRecord(const std::vector<unsigned char>& tail) {
    if (tail.size() < kEndRecordSize) return std::nullopt;
    // Starts one past the last possible place because at-- lowers the index before the body runs:
    // a 22-byte tail tests offset 0 only.
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        if (!HasSignature(&tail[at], "PK\x05\x06")) continue;
        const std::uint64_t comment = Little(&tail[at + 20], 2);
        // The signature bytes can also occur by chance, so a candidate whose comment would run
        // past the file is passed over. Bytes after the comment are allowed.
        if (at + kEndRecordSize + comment <= tail.size()) return at;
    }
    return std::nullopt;
}

}  // namespace

std::variant<ZipStructure, ZipProblem> CheckZipStructure(const PackageSource& file) {
    const std::uint64_t size = file.Size();
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxCommentSize));
    std::vector<unsigned char> tail(tailSize);
    if (!file.ReadExactly(size - tailSize, tail.data(), tailSize))
        return ZipProblem{kZipCorruptedArchive, "its end could not be read"};
    const auto found = FindEndRecord(tail);
    if (!found)
        return ZipProblem{kZipMissingEndOfCentralDirectory, "it has no end of central directory"};
    const unsigned char* end = &tail[*found];
    const std::uint64_t endOffset = size - tailSize + *found;

    ZipStructure structure;
    std::uint64_t disk = Little(end + 4, 2);
    std::uint64_t directoryDisk = Little(end + 6, 2);
    std::uint64_t entriesOnDisk = Little(end + 8, 2);
    structure.entries = Little(end + 10, 2);
    structure.centralDirectorySize = Little(end + 12, 4);
    structure.centralDirectoryOffset = Little(end + 16, 4);
    std::uint64_t directoryEnd = endOffset;  // the central directory ends before its end record

    const bool zip64 = structure.entries == 0xFFFF || entriesOnDisk == 0xFFFF ||
                       structure.centralDirectorySize == 0xFFFFFFFF ||
                       structure.centralDirectoryOffset == 0xFFFFFFFF;
    if (zip64) {
        unsigned char locator[kZip64LocatorSize];
        if (endOffset < kZip64LocatorSize ||
            !file.ReadExactly(endOffset - kZip64LocatorSize, locator, sizeof locator) ||
            !HasSignature(locator, "PK\x06\x07"))
            return ZipProblem{kZipMissingEndOfCentralDirectory,
                              "its ZIP64 end of central directory locator is missing"};
        const std::uint64_t recordOffset = Little(locator + 8, 8);
        unsigned char record[kZip64EndRecordSize];
        if (endOffset < kZip64LocatorSize + kZip64EndRecordSize ||
            recordOffset > endOffset - kZip64LocatorSize - kZip64EndRecordSize ||
            !file.ReadExactly(recordOffset, record, sizeof record) ||
            !HasSignature(record, "PK\x06\x06"))
            return ZipProblem{kZipMissingEndOfCentralDirectory,
                              "its ZIP64 end of central directory is missing"};
        disk = Little(record + 16, 4);
        directoryDisk = Little(record + 20, 4);
        entriesOnDisk = Little(record + 24, 8);
        structure.entries = Little(record + 32, 8);
        structure.centralDirectorySize = Little(record + 40, 8);
        structure.centralDirectoryOffset = Little(record + 48, 8);
        directoryEnd = recordOffset;
        structure.zip64 = true;
    }
    structure.endRecordsOffset = directoryEnd;

    if (disk != 0 || directoryDisk != 0 || entriesOnDisk != structure.entries)
        return ZipProblem{kZipUnsupportedArchive, "it spans several disks"};
    if (structure.entries > kMaxArchiveEntries)
        return ZipProblem{kZipCentralDirectoryTooLarge, "it has " +
                                                            std::to_string(structure.entries) +
                                                            " entries, more than the limit of " +
                                                            std::to_string(kMaxArchiveEntries)};
    if (structure.centralDirectorySize > kMaxCentralDirectoryBytes)
        return ZipProblem{kZipCentralDirectoryTooLarge,
                          "its central directory of " +
                              std::to_string(structure.centralDirectorySize) +
                              " bytes is larger than the limit of " +
                              std::to_string(kMaxCentralDirectoryBytes) + " bytes"};
    if (structure.centralDirectoryOffset > directoryEnd ||
        structure.centralDirectorySize > directoryEnd - structure.centralDirectoryOffset)
        return ZipProblem{kZipCorruptedArchive, "its central directory is not where its end says"};
    if (structure.centralDirectorySize < structure.entries * kCentralEntryMinSize)
        return ZipProblem{kZipCorruptedArchive,
                          "its central directory is too small for the entries it claims"};
    return structure;
}

}  // namespace standin::package_file

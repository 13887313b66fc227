/*
 * Turns the central directory into one record per entry, combining what the directory and the
 * local header say. ReadZipDirectory loads the whole directory and walks its variable-length
 * records. For each it fills the 32-bit fields, lets ApplyZip64Extra replace the marked ones, then
 * has ReadLocalHeader measure the local header and check that the data fits the file. That order
 * matters, since the local header's offset may itself be a ZIP64 value. The first problem found is
 * returned in place of the directory, so callers get no partial one.
 */
#include "package_file/zip_directory.h"

#include <optional>

#include "package_file/read_error.h"
#include "package_file/zip_bytes.h"

namespace standin::package_file {
namespace {

constexpr std::size_t kCentralRecordSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Replaces the fields that the directory record marks as kept in its ZIP64 extra field, in the
// order the format gives them; false when the extra field lacks one of them.
bool ApplyZip64Extra(const unsigned char* extra, std::size_t length, ZipEntryRecord& entry) {
    // The extra field is a run of blocks, each a 2-byte id, a 2-byte size and that many bytes. A
    // remainder under 4 bytes is ignored.
    for (std::size_t at = 0; at + 4 <= length;) {
        const auto id = static_cast<std::uint16_t>(Little(extra + at, 2));
        const std::size_t size = Little(extra + at + 2, 2);
        if (at + 4 + size > length) return false;
        if (id == kZip64ExtraId) {
            const unsigned char* field = extra + at + 4;
            std::size_t used = 0;
            // Consumes 8 bytes only for a field holding the 0xFFFFFFFF marker. If both sizes are
            // marked and the offset is 0x1000, bytes 0 to 7 give the uncompressed size, 8 to 15
            // the compressed size, and the offset stays. The calls below must therefore keep their
            // order.
            const auto take = [&](std::uint64_t& value) {
                if (value != 0xFFFFFFFF) return true;
                if (used + 8 > size) return false;
                value = Little(field + used, 8);
                used += 8;
                return true;
            };
            return take(entry.uncompressedSize) && take(entry.compressedSize) &&
                   take(entry.localHeaderOffset);
        }
        at += 4 + size;
    }
    // Without a ZIP64 block the 32-bit values stand, unless one is the marker, whose real value is
    // then missing.
    return entry.uncompressedSize != 0xFFFFFFFF && entry.compressedSize != 0xFFFFFFFF &&
           entry.localHeaderOffset != 0xFFFFFFFF;
}

std::optional<ZipProblem> ReadLocalHeader(const PackageSource& file, ZipEntryRecord& entry) {
    unsigned char header[kLocalHeaderSize];
    // The size is tested before the subtraction, which would wrap for a file shorter than 30
    // bytes.
    if (file.Size() < kLocalHeaderSize ||
        entry.localHeaderOffset > file.Size() - kLocalHeaderSize ||
        !file.ReadExactly(entry.localHeaderOffset, header, sizeof header) ||
        !HasSignature(header, "PK\x03\x04"))
        return ZipProblem{kZipInconsistentFileItem,
                          "the local header of " + entry.name + " is missing"};
    const std::uint64_t nameLength = Little(header + 26, 2);
    entry.localExtraLength = static_cast<std::uint16_t>(Little(header + 28, 2));
    // The local extra field may differ in length from the directory's, so the local header's own
    // lengths are used. A 16-byte name with 4 extra bytes gives 30 + 16 + 4 = 50, and the data
    // starts 50 bytes after the header's offset.
    entry.localHeaderSize = kLocalHeaderSize + nameLength + entry.localExtraLength;
    if (nameLength != entry.name.size())
        return ZipProblem{kZipInconsistentFileItem,
                          "the local header of " + entry.name + " names another file"};
    // The first test keeps the subtraction in the second from wrapping.
    if (entry.dataOffset() > file.Size() || entry.compressedSize > file.Size() - entry.dataOffset())
        return ZipProblem{kZipIncorrectDataSize,
                          "the data of " + entry.name + " runs past the end of the file"};
    return std::nullopt;
}

}  // namespace

std::variant<ZipDirectory, ZipProblem> ReadZipDirectory(const PackageSource& file,
                                                        const ZipStructure& structure) {
    // The structure check bounded the directory's size, so it is read whole.
    std::string records(static_cast<std::size_t>(structure.centralDirectorySize), '\0');
    if (!file.ReadExactly(structure.centralDirectoryOffset, records.data(), records.size()))
        return ZipProblem{kZipCorruptedArchive, "its central directory could not be read"};
    const auto* bytes = reinterpret_cast<const unsigned char*>(records.data());

    ZipDirectory directory;
    directory.structure = structure;
    directory.entries.reserve(static_cast<std::size_t>(structure.entries));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < structure.entries; ++i) {
        // Each record is checked to fit before `at` moves past it, so this subtraction cannot
        // wrap.
        if (records.size() - at < kCentralRecordSize || !HasSignature(bytes + at, "PK\x01\x02"))
            return ZipProblem{kZipInconsistentDirectory,
                              "its central directory holds fewer entries than its end says"};
        const unsigned char* record = bytes + at;
        const std::size_t nameLength = Little(record + 28, 2);
        const std::size_t extraLength = Little(record + 30, 2);
        const std::size_t commentLength = Little(record + 32, 2);
        const std::size_t size = kCentralRecordSize + nameLength + extraLength + commentLength;
        if (records.size() - at < size)
            return ZipProblem{kZipInconsistentDirectory,
                              "an entry of its central directory runs past its end"};

        ZipEntryRecord entry;
        entry.flags = static_cast<std::uint16_t>(Little(record + 8, 2));
        entry.method = static_cast<std::uint16_t>(Little(record + 10, 2));
        entry.crc32 = static_cast<std::uint32_t>(Little(record + 16, 4));
        entry.compressedSize = Little(record + 20, 4);
        entry.uncompressedSize = Little(record + 24, 4);
        entry.localHeaderOffset = Little(record + 42, 4);
        entry.name.assign(records, at + kCentralRecordSize, nameLength);
        entry.directoryRecordOffset = structure.centralDirectoryOffset + at;
        entry.directoryRecordSize = size;
        if (!ApplyZip64Extra(record + kCentralRecordSize + nameLength, extraLength, entry))
            return ZipProblem{kZipInconsistentDirectory,
                              "the ZIP64 sizes of " + entry.name + " are missing"};
        if (auto problem = ReadLocalHeader(file, entry)) return std::move(*problem);
        directory.entries.push_back(std::move(entry));
        at += size;
    }
    // The records must fill the directory exactly: two of 62 and 66 bytes need a size of 128, and
    // no entries need a size of 0.
    if (at != records.size())
        return ZipProblem{kZipInconsistentDirectory,
                          "its central directory holds more than the entries its end says"};
    return directory;
}

}  // namespace standin::package_file

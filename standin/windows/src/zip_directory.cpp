/*
 * Reads a ZIP archive from its end: the end record leads to the ZIP64 record, if there is one, and
 * then to the central directory, which is loaded in one read and split into entries. Structural
 * failures come back as ZipStructureError values and stop the reading at once. EntryDataOffset
 * needs the directory returned by ReadZipDirectory, because the directory's offset is the limit
 * that an entry's header and data must not cross.
 */
#include "zip_directory.h"

#include <algorithm>
#include <cstring>

namespace standin::package_file {
namespace {

// These sizes cover only the fixed part of each record; names, extra fields and comments follow it
// and are added separately.
constexpr std::uint32_t kEndRecordSize = 22;
constexpr std::uint32_t kZip64LocatorSize = 20;
constexpr std::uint32_t kZip64EndRecordSize = 56;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kLocalHeaderSize = 30;
// The comment's length is a 16-bit field, which bounds how far from the end of the file the end
// record can start.
constexpr std::uint32_t kMaxCommentSize = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Assembles little-endian values byte by byte, so neither alignment nor the host's byte order
// matters: 0x34 0x12 gives 0x1234.
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(U16(p)) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}
std::uint64_t U64(const unsigned char* p) {
    // The upper half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return static_cast<std::uint64_t>(U32(p)) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}
bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == third && p[3] == fourth;
}

ZipStructureError NotAZip() {
    return {"Not a zip archive"};
}
ZipStructureError Inconsistent() {
    return {"Zip archive inconsistent"};
}
ZipStructureError ReadFailed() {
    return {"Read error"};
}

// Holds the values of either the classic or the ZIP64 record, so its fields have the wider ZIP64
// sizes.
struct EndRecord {
    std::uint64_t offset = 0;  // of the classic end record
    std::uint32_t disk = 0;
    std::uint32_t directoryDisk = 0;
    std::uint64_t entriesOnDisk = 0;
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
};

// The last end record whose comment fits in the file.
std::variant<EndRecord, ZipStructureError> FindEndRecord(const HostFile& file,
                                                         std::uint64_t fileSize) {
    if (fileSize < kEndRecordSize) return NotAZip();
    // At most 22 + 65535 = 65557 bytes need to be searched.
    const std::uint64_t tailSize =
        std::min<std::uint64_t>(fileSize, kEndRecordSize + kMaxCommentSize);
    std::vector<unsigned char> tail(tailSize);
    if (!file.ReadExactly(fileSize - tailSize, tail.data(), static_cast<std::uint32_t>(tailSize)))
        return ReadFailed();
    // The decrement happens in the condition, so the first position tried is tailSize - 22 and the
    // last is 0, without the unsigned index wrapping inside the body.
    for (std::uint64_t i = tailSize - kEndRecordSize + 1; i-- > 0;) {
        const unsigned char* p = tail.data() + i;
        // The signature bytes may also occur by chance, so a match counts only if the comment
        // length it states fits in the remaining bytes.
        if (!HasSignature(p, 5, 6) || i + kEndRecordSize + U16(p + 20) > tailSize) continue;
        EndRecord record;
        record.offset = fileSize - tailSize + i;
        record.disk = U16(p + 4);
        record.directoryDisk = U16(p + 6);
        record.entriesOnDisk = U16(p + 8);
        record.entries = U16(p + 10);
        record.directorySize = U32(p + 12);
        record.directoryOffset = U32(p + 16);
        return record;
    }
    return NotAZip();
}

// Replaces the classic record's saturated fields with the ZIP64 end record's, when the
// archive has one.
std::variant<EndRecord, ZipStructureError> WithZip64(const HostFile& file, EndRecord record) {
    // The locator stands directly before the classic record; with no room or no signature there,
    // the classic values stand.
    if (record.offset < kZip64LocatorSize) return record;
    unsigned char locator[kZip64LocatorSize];
    if (!file.ReadExactly(record.offset - kZip64LocatorSize, locator, sizeof locator))
        return ReadFailed();
    if (!HasSignature(locator, 6, 7)) return record;
    if (U32(locator + 4) != 0 || U32(locator + 16) != 1)
        return ZipStructureError{"Multi-disk zip archives not supported"};
    const std::uint64_t at = U64(locator + 8);
    unsigned char end[kZip64EndRecordSize];
    if (at > record.offset - kZip64LocatorSize - kZip64EndRecordSize ||
        !file.ReadExactly(at, end, sizeof end) || !HasSignature(end, 6, 6))
        return Inconsistent();
    // From here on the offset is that of the ZIP64 record, so the caller's bounds check requires
    // the directory to end before this record. The fields below are all replaced, whether or not
    // the classic ones were saturated.
    record.offset = at;
    record.disk = U32(end + 16);
    record.directoryDisk = U32(end + 20);
    record.entriesOnDisk = U64(end + 24);
    record.entries = U64(end + 32);
    record.directorySize = U64(end + 40);
    record.directoryOffset = U64(end + 48);
    return record;
}

// The ZIP64 extra field gives, in this order, each of the sizes and the offset that the
// header saturated.
bool ApplyZip64Extra(const unsigned char* extra, std::uint32_t size, ZipEntry& entry,
                     bool usizeSaturated, bool csizeSaturated, bool offsetSaturated) {
    // Each block has a two-byte id, a two-byte length and then its data. Fewer than four bytes
    // left at the end are ignored.
    for (std::uint32_t at = 0; at + 4 <= size;) {
        const std::uint16_t id = U16(extra + at);
        const std::uint16_t length = U16(extra + at + 2);
        if (at + 4 + length > size) return false;
        if (id == kZip64ExtraId) {
            const unsigned char* field = extra + at + 4;
            std::uint32_t used = 0;
            for (auto [saturated, value] : {std::pair{usizeSaturated, &entry.uncompressedSize},
                                            std::pair{csizeSaturated, &entry.compressedSize},
                                            std::pair{offsetSaturated, &entry.localHeaderOffset}}) {
                // Unsaturated values are absent from the block and take up no space. If only the
                // offset is saturated, the first eight bytes are the offset, not a size.
                if (!saturated) continue;
                if (used + 8 > length) return false;
                *value = U64(field + used);
                used += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    // Having no ZIP64 block is fine unless the header saturated a field, whose real value would
    // then be unknown.
    return !(usizeSaturated || csizeSaturated || offsetSaturated);
}

}  // namespace

std::variant<ZipDirectory, ZipStructureError> ReadZipDirectory(const HostFile& file,
                                                               std::uint64_t fileSize) {
    auto found = FindEndRecord(file, fileSize);
    if (auto* error = std::get_if<ZipStructureError>(&found)) return std::move(*error);
    auto extended = WithZip64(file, std::get<EndRecord>(found));
    if (auto* error = std::get_if<ZipStructureError>(&extended)) return std::move(*error);
    const EndRecord& end = std::get<EndRecord>(extended);

    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries)
        return ZipStructureError{"Multi-disk zip archives not supported"};
    // Checked before the count is used in the product below and in reserve.
    if (end.entries > kMaxArchiveEntries)
        return ZipStructureError{"it has more than " + std::to_string(kMaxArchiveEntries) +
                                 " entries"};
    // The first test keeps the subtraction in the second from wrapping. With the end record at
    // 1000 and the directory at 900, a size of 120 fails because only 100 bytes lie between. The
    // last test requires room for a minimal header per entry.
    if (end.directoryOffset > end.offset || end.directorySize > end.offset - end.directoryOffset ||
        end.directorySize < end.entries * kCentralHeaderSize)
        return Inconsistent();
    if (end.directorySize > kMaxCentralDirectoryBytes)
        return ZipStructureError{"its central directory is larger than " +
                                 std::to_string(kMaxCentralDirectoryBytes) + " bytes"};

    std::vector<unsigned char> bytes(end.directorySize);
    if (!file.ReadExactly(end.directoryOffset, bytes.data(),
                          static_cast<std::uint32_t>(bytes.size())))
        return ReadFailed();
    ZipDirectory directory;
    directory.centralDirectoryOffset = end.directoryOffset;
    directory.entries.reserve(end.entries);
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < end.entries; ++i) {
        // at cannot exceed bytes.size(), because each entry's full length is checked before at
        // advances, so the subtraction does not wrap. The signature is read only once a whole
        // header is known to remain.
        if (bytes.size() - at < kCentralHeaderSize || !HasSignature(&bytes[at], 1, 2))
            return Inconsistent();
        const unsigned char* p = &bytes[at];
        const std::uint32_t nameSize = U16(p + 28);
        const std::uint32_t extraSize = U16(p + 30);
        const std::uint32_t commentSize = U16(p + 32);
        if (bytes.size() - at - kCentralHeaderSize <
            std::uint64_t{nameSize} + extraSize + commentSize)
            return Inconsistent();
        if (U16(p + 34) != 0) return ZipStructureError{"Multi-disk zip archives not supported"};
        ZipEntry entry;
        entry.flags = U16(p + 8);
        entry.method = U16(p + 10);
        entry.crc32 = U32(p + 16);
        // The two sizes and the offset may still be saturated markers here; ApplyZip64Extra
        // replaces them.
        entry.compressedSize = U32(p + 20);
        entry.uncompressedSize = U32(p + 24);
        entry.localHeaderOffset = U32(p + 42);
        entry.name.assign(reinterpret_cast<const char*>(p + kCentralHeaderSize), nameSize);
        constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
        // The flags go in the extra field's order, uncompressed size first, although the header
        // stores the compressed size first. All three are bool, so the compiler would not notice a
        // swap.
        if (!ApplyZip64Extra(p + kCentralHeaderSize + nameSize, extraSize, entry,
                             U32(p + 24) == kSaturated, U32(p + 20) == kSaturated,
                             U32(p + 42) == kSaturated))
            return Inconsistent();
        directory.entries.push_back(std::move(entry));
        at += kCentralHeaderSize + nameSize + extraSize + commentSize;
    }
    return directory;
}

std::variant<std::uint64_t, ZipStructureError> EntryDataOffset(const HostFile& file,
                                                               const ZipDirectory& directory,
                                                               const ZipEntry& entry) {
    const std::uint64_t limit = directory.centralDirectoryOffset;
    unsigned char header[kLocalHeaderSize];
    // The first test keeps the subtraction from wrapping; the second leaves room for the fixed
    // header before the directory.
    if (entry.localHeaderOffset > limit || limit - entry.localHeaderOffset < kLocalHeaderSize)
        return Inconsistent();
    if (!file.ReadExactly(entry.localHeaderOffset, header, sizeof header)) return ReadFailed();
    if (!HasSignature(header, 3, 4)) return Inconsistent();
    // The local header has its own name and extra lengths, which may differ from those in the
    // central directory, so the data offset cannot be worked out from the entry alone.
    const std::uint64_t data =
        entry.localHeaderOffset + kLocalHeaderSize + U16(header + 26) + U16(header + 28);
    // With the limit at 1000 and data at 900, a compressed size of 100 just fits and 101 is
    // refused.
    if (data > limit || limit - data < entry.compressedSize) return Inconsistent();
    return data;
}

}  // namespace standin::package_file

#include "package_file/signature_digests.h"

#include <vector>

#include "package_file/openssl_handles.h"
#include "package_file/signature_errors.h"
#include "package_file/zip_bytes.h"

namespace standin::package_file {
namespace {

// The end records (ZIP64 end record and locator, end record with its comment) are small; a file
// whose ZIP64 end record claims more is refused rather than read.
constexpr std::uint64_t kMaxEndRecordsBytes = 1u << 20;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kEndRecordSize = 22;

class Digest {
public:
    explicit Digest(const EVP_MD* digest) : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), digest, nullptr) != 1)
            throw std::bad_alloc();
    }
    void Update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(context_.get(), data, size) != 1) throw std::bad_alloc();
    }
    // False when the file cannot be read there.
    bool UpdateFromFile(const PackageSource& file, std::uint64_t offset, std::uint64_t size) {
        unsigned char buffer[65536];
        while (size > 0) {
            const std::size_t part =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof buffer));
            if (!file.ReadExactly(offset, buffer, part)) return false;
            Update(buffer, part);
            offset += part;
            size -= part;
        }
        return true;
    }
    std::string Finish() {
        unsigned char value[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(context_.get(), value, &size) != 1) throw std::bad_alloc();
        return std::string(reinterpret_cast<const char*>(value), size);
    }

private:
    openssl::DigestContext context_;
};

void PutLittle(unsigned char* at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A field of the end record keeps its "see the ZIP64 record" mark; another one gets `value`.
void Rewrite(unsigned char* at, std::uint64_t value, int count) {
    const std::uint64_t mark = count == 2 ? 0xFFFF : 0xFFFFFFFF;
    if (Little(at, count) != mark) PutLittle(at, value, count);
}

// AXCD: the central directory without the signature's record, and the end records rewritten as
// if the signature had never been added (one entry fewer, the directory where its local header
// was). False when the file cannot be read or its end records are not as the structure says.
bool CentralDirectoryDigest(const SignedParts& parts, Digest& digest) {
    const ZipDirectory& directory = parts.directory;
    const ZipEntryRecord& signature = directory.entries[parts.signatureEntry];
    std::uint64_t directorySize = 0;
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        if (i == parts.signatureEntry) continue;
        const ZipEntryRecord& entry = directory.entries[i];
        if (!digest.UpdateFromFile(parts.file, entry.directoryRecordOffset,
                                   entry.directoryRecordSize))
            return false;
        directorySize += entry.directoryRecordSize;
    }
    const std::uint64_t entries = directory.entries.size() - 1;
    const std::uint64_t directoryOffset = signature.localHeaderOffset;

    const std::uint64_t start = directory.structure.endRecordsOffset;
    if (start > parts.file.Size() || parts.file.Size() - start > kMaxEndRecordsBytes) return false;
    std::vector<unsigned char> tail(static_cast<std::size_t>(parts.file.Size() - start));
    if (!parts.file.ReadExactly(start, tail.data(), tail.size())) return false;
    std::size_t end = 0;  // of the end record, in `tail`
    if (directory.structure.zip64) {
        if (tail.size() < 56 + kZip64LocatorSize + kEndRecordSize) return false;
        const std::uint64_t recordSize = 12 + Little(&tail[4], 8);
        if (recordSize < 56 || recordSize > tail.size() - kZip64LocatorSize - kEndRecordSize)
            return false;
        PutLittle(&tail[24], entries, 8);
        PutLittle(&tail[32], entries, 8);
        PutLittle(&tail[40], directorySize, 8);
        PutLittle(&tail[48], directoryOffset, 8);
        const std::size_t locator = static_cast<std::size_t>(recordSize);
        if (!HasSignature(&tail[locator], "PK\x06\x07")) return false;
        PutLittle(&tail[locator + 8], directoryOffset + directorySize, 8);
        end = locator + kZip64LocatorSize;
    }
    if (tail.size() - end < kEndRecordSize || !HasSignature(&tail[end], "PK\x05\x06")) return false;
    Rewrite(&tail[end + 8], entries, 2);
    Rewrite(&tail[end + 10], entries, 2);
    Rewrite(&tail[end + 12], directorySize, 4);
    Rewrite(&tail[end + 16], directoryOffset, 4);
    digest.Update(tail.data(), tail.size());
    return true;
}

std::string Of(const EVP_MD* algorithm, std::string_view bytes) {
    Digest digest(algorithm);
    digest.Update(bytes.data(), bytes.size());
    return digest.Finish();
}

}  // namespace

std::optional<ReadError> CheckDigests(const SignedParts& parts, const EVP_MD* algorithm,
                                      const std::map<std::string, std::string>& signedDigests) {
    const auto differs = [&](const char* tag, const std::optional<std::string>& actual) {
        const auto found = signedDigests.find(tag);
        if (!actual) return found != signedDigests.end();
        return found == signedDigests.end() || found->second != *actual;
    };

    // The parts first, then the records that hold them: a changed part changes its file record
    // and its directory record too, and is named as the part.
    if (differs("AXCT", Of(algorithm, parts.contentTypes)))
        return DigestMismatch(parts.kind, "[Content_Types].xml");
    if (differs("AXBM", Of(algorithm, parts.blockMap)))
        return DigestMismatch(parts.kind, "AppxBlockMap.xml");
    const std::optional<std::string> catalog =
        parts.codeIntegrity ? std::optional<std::string>(Of(algorithm, *parts.codeIntegrity))
                            : std::nullopt;
    if (differs("AXCI", catalog))
        return DigestMismatch(parts.kind, "AppxMetadata/CodeIntegrity.cat");
    Digest files(algorithm);
    if (!files.UpdateFromFile(parts.file, 0,
                              parts.directory.entries[parts.signatureEntry].localHeaderOffset) ||
        differs("AXPC", files.Finish()))
        return DigestMismatch(parts.kind, "file records");
    Digest directory(algorithm);
    if (!CentralDirectoryDigest(parts, directory) || differs("AXCD", directory.Finish()))
        return DigestMismatch(parts.kind, "central directory");
    return std::nullopt;
}

}  // namespace standin::package_file

#include "package_file/signature.h"

#include <zip.h>

#include <memory>

#include "package_file/certificate.h"
#include "package_file/signature_chain.h"
#include "package_file/signature_digests.h"
#include "package_file/signature_errors.h"
#include "package_file/signature_p7x.h"

namespace standin::package_file {
namespace {

constexpr char kSignatureName[] = "AppxSignature.p7x";
constexpr char kContentTypesName[] = "[Content_Types].xml";
constexpr char kBlockMapName[] = "AppxBlockMap.xml";
constexpr char kCatalogName[] = "AppxMetadata/CodeIntegrity.cat";

// The most bytes of a signed part (content types, block map, catalog) read and hashed: a block
// map lists 64 KiB blocks in some 80 bytes each, so this covers packages of tens of GiB.
constexpr std::uint64_t kMaxSignedPartBytes = 64u << 20;

struct EntryCloser {
    void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::optional<std::size_t> Find(const ZipDirectory& directory, std::string_view name) {
    for (std::size_t i = 0; i < directory.entries.size(); ++i)
        if (SameName(directory.entries[i].name, name)) return i;
    return std::nullopt;
}

// The uncompressed bytes of the entry, at most `limit` of them; none when it cannot be read
// or holds more, whatever its headers claim.
std::optional<std::string> ReadEntry(zip_t* archive, std::size_t index, std::uint64_t limit) {
    const std::unique_ptr<zip_file_t, EntryCloser> entry(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!entry) return std::nullopt;
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The signature must close the archive: last in the central directory and last in the file,
// so that what it signs is everything before it.
std::optional<ReadError> CheckPlace(const ZipDirectory& directory, std::size_t signature) {
    for (std::size_t i = signature + 1; i < directory.entries.size(); ++i)
        if (SameName(directory.entries[i].name, kSignatureName))
            return SignatureOutOfPlace("is in the package more than once");
    if (signature + 1 != directory.entries.size())
        return SignatureOutOfPlace("is not the last file of the package");
    const std::uint64_t offset = directory.entries[signature].localHeaderOffset;
    for (std::size_t i = 0; i < signature; ++i)
        if (directory.entries[i].localHeaderOffset >= offset)
            return SignatureOutOfPlace("is not the last file of the package");
    return std::nullopt;
}

// An absent part is signed as empty; the footprint's own check names it missing first.
std::variant<std::string, ReadError> SignedPart(zip_t* archive, const ZipDirectory& directory,
                                                const char* name) {
    const auto index = Find(directory, name);
    if (!index) return std::string();
    auto bytes = ReadEntry(archive, *index, kMaxSignedPartBytes);
    if (!bytes)
        return DigestMismatch(std::string("the package's ") + name + ", which cannot be read,");
    return std::move(*bytes);
}

}  // namespace

std::variant<SignatureCheck, ReadError> CheckSignature(zip_t* archive, const PackageSource& file,
                                                       const ZipDirectory& directory,
                                                       const TrustList& trust) {
    const auto signatureIndex = Find(directory, kSignatureName);
    if (!signatureIndex) return SignatureCheck{};
    if (auto refusal = CheckPlace(directory, *signatureIndex)) return std::move(*refusal);

    const auto bytes = ReadEntry(archive, *signatureIndex, kMaxSignatureBytes);
    if (!bytes)
        return MalformedSignature("it cannot be read, or is larger than " +
                                  std::to_string(kMaxSignatureBytes) + " bytes");
    auto read = ReadPackageSignature(*bytes);
    if (auto* refusal = std::get_if<ReadError>(&read)) return std::move(*refusal);
    PackageSignature& signature = std::get<PackageSignature>(read);

    auto contentTypes = SignedPart(archive, directory, kContentTypesName);
    if (auto* refusal = std::get_if<ReadError>(&contentTypes)) return std::move(*refusal);
    auto blockMap = SignedPart(archive, directory, kBlockMapName);
    if (auto* refusal = std::get_if<ReadError>(&blockMap)) return std::move(*refusal);
    std::optional<std::string> catalog;
    if (Find(directory, kCatalogName)) {
        auto read = SignedPart(archive, directory, kCatalogName);
        if (auto* refusal = std::get_if<ReadError>(&read)) return std::move(*refusal);
        catalog = std::move(std::get<std::string>(read));
    }
    const SignedParts parts{file,
                            directory,
                            *signatureIndex,
                            std::get<std::string>(contentTypes),
                            std::get<std::string>(blockMap),
                            catalog ? std::optional<std::string_view>(*catalog) : std::nullopt};
    if (auto refusal = CheckDigests(parts, signature.digest, signature.digests))
        return std::move(*refusal);

    if (auto refusal = CheckSigner(signature.signer, signature.pkcs7.get(), trust))
        return std::move(*refusal);
    return SignatureCheck{true, CertificateSubject(signature.signer)};
}

}  // namespace standin::package_file

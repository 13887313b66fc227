#include "package_file/signature.h"

#include <zip.h>

#include <memory>
#include <optional>

#include "package_file/certificate.h"
#include "package_file/openssl_handles.h"
#include "package_file/package_archive.h"
#include "package_file/signature_chain.h"
#include "package_file/signature_digests.h"
#include "package_file/signature_errors.h"
#include "package_file/signature_p7x.h"
#include "package_file/signature_timestamp.h"

namespace standin::package_file {
namespace {

// The most bytes of a code integrity catalog read and hashed: a catalog lists a hash per
// executable file, some hundred bytes each.
constexpr std::uint64_t kMaxCatalogBytes = 64u << 20;

struct EntryCloser {
    void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};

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
std::optional<ReadError> CheckPlace(const ZipDirectory& directory, std::size_t signature,
                                    ArchiveKind kind) {
    const char* notLast = kind == ArchiveKind::kBundle ? "is not the last file of the bundle"
                                                       : "is not the last file of the package";
    if (signature + 1 != directory.entries.size()) return SignatureOutOfPlace(kind, notLast);
    const std::uint64_t offset = directory.entries[signature].localHeaderOffset;
    for (std::size_t i = 0; i < signature; ++i)
        if (directory.entries[i].localHeaderOffset >= offset)
            return SignatureOutOfPlace(kind, notLast);
    return std::nullopt;
}

const EVP_MD* HashMethodDigest(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::kSha256:
            return EVP_sha256();
        case DigestAlgorithm::kSha384:
            return EVP_sha384();
        case DigestAlgorithm::kSha512:
            return EVP_sha512();
    }
    return nullptr;
}

}  // namespace

std::variant<SignatureCheck, ReadError> CheckSignature(zip_t* archive, const PackageSource& file,
                                                       const PackageArchive& contents,
                                                       const TrustList& trust) {
    const openssl::ErrorsCleared cleared;
    const ZipDirectory& directory = contents.directory;
    if (!contents.parts.signature) return SignatureCheck{};
    const std::size_t signatureIndex = *contents.parts.signature;
    if (auto refusal = CheckPlace(directory, signatureIndex, contents.kind))
        return std::move(*refusal);

    const auto bytes = ReadEntry(archive, signatureIndex, kMaxSignatureBytes);
    if (!bytes)
        return MalformedSignature(contents.kind, "it cannot be read, or is larger than " +
                                                     std::to_string(kMaxSignatureBytes) + " bytes");
    auto read = ReadPackageSignature(*bytes, contents.kind);
    if (auto* refusal = std::get_if<ReadError>(&read)) return std::move(*refusal);
    PackageSignature& signature = std::get<PackageSignature>(read);
    // The parts are hashed as the block map's HashMethod says.
    if (EVP_MD_get_type(signature.digest) !=
        EVP_MD_get_type(HashMethodDigest(contents.blockMap.hashMethod)))
        return DigestsOfAnotherHash(contents.kind);

    std::optional<std::string> catalog;
    if (contents.parts.catalog) {
        catalog = ReadEntry(archive, *contents.parts.catalog, kMaxCatalogBytes);
        if (!catalog) return SignedPartUnreadable(contents.kind, kCatalogName);
    }
    const SignedParts parts{file,
                            directory,
                            signatureIndex,
                            contents.contentTypesBytes,
                            contents.blockMapBytes,
                            catalog ? std::optional<std::string_view>(*catalog) : std::nullopt,
                            contents.kind};
    if (auto refusal = CheckDigests(parts, signature.digest, signature.digests))
        return std::move(*refusal);

    if (trust.problem) return *trust.problem;
    const std::vector<Certificate> trusted = TrustedCertificates(trust);
    // The signer is judged at the time its timestamp vouches for, when it carries one.
    auto stamped = CheckTimestamp(signature.pkcs7.get(), trusted);
    if (auto* refusal = std::get_if<ReadError>(&stamped)) return std::move(*refusal);
    if (auto refusal = CheckSigner(signature.signer, signature.pkcs7.get(), trusted,
                                   std::get<CheckTime>(stamped)))
        return std::move(*refusal);
    return SignatureCheck{true, CertificateSubject(signature.signer)};
}

}  // namespace standin::package_file

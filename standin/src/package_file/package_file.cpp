#include "package_file/package_file.h"

#include "package_file/manifest_document.h"
#include "package_file/manifest_parser.h"
#include "package_file/package_archive.h"
#include "package_file/package_source.h"
#include "package_file/read_error.h"
#include "package_file/signature_errors.h"
#include "package_file/trust_list.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

// The Identity's Publisher as written, for a manifest that is not valid otherwise: the signer is
// compared with it before the rest of the manifest is judged.
std::optional<std::u16string> WrittenPublisher(std::string_view manifest) {
    const auto document = ReadManifestDocument(manifest);
    const auto* root = std::get_if<ManifestElement>(&document);
    if (root == nullptr) return std::nullopt;
    for (const ManifestElement& child : root->children) {
        if (child.localName != "Identity") continue;
        for (const auto& [name, value] : child.attributes)
            if (name == "Publisher") return Utf16(value);
    }
    return std::nullopt;
}

// The checks after the archive's: a package without a signature where none is allowed, the
// signer against the manifest's Publisher, then the manifest itself.
ReadResult FromArchive(std::variant<PackageArchive, ReadError> archive, const std::string& path,
                       UnsignedPackages unsignedPackages) {
    if (auto* error = std::get_if<ReadError>(&archive)) return std::move(*error);
    PackageArchive& contents = std::get<PackageArchive>(archive);
    const SignatureCheck& signature = contents.signature;
    // After the footprint, before the manifest.
    if (!signature.signedPackage && unsignedPackages == UnsignedPackages::Refused)
        return Unsigned();

    auto parsed = ParseManifest(contents.manifest);
    if (auto* problem = std::get_if<ManifestProblem>(&parsed)) {
        if (signature.signedPackage) {
            const auto publisher = WrittenPublisher(contents.manifest);
            if (publisher && *publisher != signature.signerSubject)
                return PublisherMismatch(*publisher, signature.signerSubject);
        }
        const std::string what =
            "AppxManifest.xml in " + path + " is not valid: " + problem->reason + ".";
        return problem->schemaRule ? InvalidManifest(what) : InvalidPackage(what);
    }
    PackageManifest& manifest = std::get<PackageManifest>(parsed);
    if (signature.signedPackage && manifest.publisher != signature.signerSubject)
        return PublisherMismatch(manifest.publisher, signature.signerSubject);
    manifest.contentHash = std::move(contents.contentHash);
    return std::move(manifest);
}

}  // namespace

ReadResult Read(const std::string& path, const TrustList& trust,
                UnsignedPackages unsignedPackages) {
    return FromArchive(ReadPackageArchive(path, trust), path, unsignedPackages);
}

ReadResult Read(const std::string& path) {
    return Read(path, LoadTrustList({}));
}

ReadResult Read(PackageSource file, const std::string& path, const TrustList& trust,
                UnsignedPackages unsignedPackages) {
    return FromArchive(ReadPackageArchive(std::move(file), path, trust), path, unsignedPackages);
}

std::optional<ReadError> CheckPayload(const std::string& path, const std::string& contentHash) {
    return CheckPackageBlocks(path, contentHash);
}

}  // namespace standin::package_file

/*
 * Opens a bundle, checks its signature and manifest, and reads the packages stored inside it as
 * byte ranges of the same file. ReadBundle goes from the archive to the signature, the manifest
 * and then each payload through ReadPayload, and returns the first error met. CheckBundlePayloads
 * later opens the file afresh and uses the content hash from that read to tie the two passes
 * together. IsBundle looks only at the zip directory, to tell which reader a file belongs to.
 */
#include "package_file/bundle_file.h"

#include <utility>

#include "package_file/bundle_payload.h"
#include "package_file/package_archive.h"
#include "package_file/package_source.h"
#include "package_file/signature_errors.h"
#include "package_file/zip_structure.h"

namespace standin::package_file {
namespace {

// A payload beside the bundle is not covered by the bundle's signature: only payloads stored
// in it are read.
std::variant<PackageManifest, ReadError> ReadPayload(
    const PackageSource& bundle, const std::string& path, const PackageArchive& contents,
    const BundleManifest& manifest, const BundlePackage& package, const TrustList& trust) {
    if (!package.storedInBundle())
        return InvalidBundleManifest(path, ManifestProblem{"the package " + package.fileName +
                                                           " is not stored in the bundle"});
    // The package must have its entry in the bundle's directory before its offset and size are
    // used to cut a range.
    auto entry = FindPayloadEntry(contents.directory, package);
    if (auto* problem = std::get_if<ManifestProblem>(&entry))
        return InvalidBundleManifest(path, *problem);
    // Names the payload as if the bundle were a folder, such as "app.msixbundle/x64.msix", so that
    // an error shows which package inside it failed.
    const std::string payloadPath = path + "/" + package.fileName;
    auto range = bundle.Range(package.offset, package.size, path);
    if (auto* error = std::get_if<ReadError>(&range)) return std::move(*error);
    ReadResult read =
        Read(std::move(std::get<PackageSource>(range)), payloadPath, trust, UnsignedPackages::Read);
    if (!read.ok()) return read.error();
    // The payload's own manifest must agree with the Package element that led to it; this can be
    // compared only once the payload is read.
    if (auto problem = CheckPayloadIdentity(manifest, package, read.manifest()))
        return InvalidBundleManifest(path, *problem);
    return read.manifest();
}

}  // namespace

std::variant<BundleFile, ReadError> ReadBundle(const std::string& path, const TrustList& trust) {
    auto opened = PackageSource::Open(path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    const PackageSource& bundle = std::get<PackageSource>(opened);
    // The archive is read through a handle of its own; the payloads' ranges come from this one.
    auto whole = bundle.Range(0, bundle.Size(), path);
    if (auto* error = std::get_if<ReadError>(&whole)) return std::move(*error);
    auto archive = ReadPackageArchive(std::move(std::get<PackageSource>(whole)), path, trust,
                                      ArchiveKind::kBundle);
    if (auto* error = std::get_if<ReadError>(&archive)) return std::move(*error);
    PackageArchive& contents = std::get<PackageArchive>(archive);
    const SignatureCheck& signature = contents.signature;
    // An unsigned bundle is refused before its manifest is parsed, and the signer's subject is
    // needed for the publisher check below.
    if (!signature.signedPackage) return UnsignedBundle();

    auto parsed = ParseBundleManifest(contents.manifest);
    if (auto* problem = std::get_if<ManifestProblem>(&parsed))
        return InvalidBundleManifest(path, *problem);
    // Only the hash is moved out of `contents`; its directory must stay intact for ReadPayload.
    BundleFile result{
        std::move(std::get<BundleManifest>(parsed)), {}, std::move(contents.contentHash)};
    // The comparison is exact: a publisher that differs from the signer's subject only in case or
    // spacing is a mismatch.
    if (result.manifest.publisher != signature.signerSubject)
        return PublisherMismatch(result.manifest.publisher, signature.signerSubject);

    // One payload is appended for each Package in turn, so payloads[i] belongs to
    // manifest.packages[i]. A failure returns at once, without a partial result.
    for (const BundlePackage& package : result.manifest.packages) {
        auto payload = ReadPayload(bundle, path, contents, result.manifest, package, trust);
        if (auto* error = std::get_if<ReadError>(&payload)) return std::move(*error);
        result.payloads.push_back(std::move(std::get<PackageManifest>(payload)));
    }
    return result;
}

bool IsBundle(const std::string& path) {
    auto opened = PackageSource::Open(path);
    if (!std::holds_alternative<PackageSource>(opened)) return false;
    const PackageSource& file = std::get<PackageSource>(opened);
    const auto structure = CheckZipStructure(file);
    if (!std::holds_alternative<ZipStructure>(structure)) return false;
    const auto directory = ReadZipDirectory(file, std::get<ZipStructure>(structure));
    if (!std::holds_alternative<ZipDirectory>(directory)) return false;
    bool bundleManifest = false;
    for (const ZipEntryRecord& entry : std::get<ZipDirectory>(directory).entries) {
        // A package manifest settles the answer even after a bundle manifest was seen, so the loop
        // cannot stop at the bundle manifest and must go through the remaining entries.
        if (SameName(entry.name, kManifestName)) return false;
        bundleManifest = bundleManifest || SameName(entry.name, kBundleManifestName);
    }
    return bundleManifest;
}

std::optional<ReadError> CheckBundlePayloads(const std::string& path,
                                             const std::string& contentHash,
                                             const std::vector<BundlePackage>& packages) {
    // The hash check and the ranges below use this one handle, and the check must come first: the
    // offsets and sizes in `packages` are meaningful only for the bundle they were read from.
    auto opened = PackageSource::Open(path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    const PackageSource& bundle = std::get<PackageSource>(opened);
    // The bundle's hash covers its payloads: they are those that were read.
    if (auto changed = CheckUnchanged(bundle, path, contentHash, ArchiveKind::kBundle))
        return changed;
    for (const BundlePackage& package : packages) {
        auto range = bundle.Range(package.offset, package.size, path);
        if (auto* error = std::get_if<ReadError>(&range)) return std::move(*error);
        if (auto failure = CheckPackageBlocks(std::move(std::get<PackageSource>(range)),
                                              path + "/" + package.fileName))
            return failure;
    }
    return std::nullopt;
}

}  // namespace standin::package_file

// The archive side of a package file: opens the file the caller named (a regular file only,
// without blocking on anything else), checks its ZIP structure and its footprint (the required
// parts, the content types, the block map against the central directory) and its signature
// against a trust list, takes AppxManifest.xml out of its root, block by block, and hashes the
// file's bytes; bounded in entries and size whatever the archive claims.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "package_file/block_map.h"
#include "package_file/footprint.h"
#include "package_file/package_file.h"
#include "package_file/package_source.h"
#include "package_file/signature.h"
#include "package_file/trust_list.h"
#include "package_file/zip_directory.h"

namespace standin::package_file {

struct PackageArchive {
    std::string manifest;     // the bytes of AppxManifest.xml, at most kMaxManifestBytes
    std::string contentHash;  // SHA-256 of the whole file, lower-case hex
    // The footprint as read, for what checks its signature: the directory, the parts' places in
    // it, the parsed block map (its HashMethod) and the uncompressed bytes of the two documents.
    ZipDirectory directory;
    FootprintParts parts;
    BlockMap blockMap;
    std::string blockMapBytes;
    std::string contentTypesBytes;
    SignatureCheck signature;  // checked against the trust list the caller gave
    ArchiveKind kind = ArchiveKind::kPackage;
};

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path,
                                                           const TrustList& trust);
// The same for a package file already open (a payload in place in its bundle); `path` names it
// in messages. As a bundle, `manifest` holds AppxMetadata/AppxBundleManifest.xml.
std::variant<PackageArchive, ReadError> ReadPackageArchive(
    PackageSource file, const std::string& path, const TrustList& trust,
    ArchiveKind kind = ArchiveKind::kPackage);

// Opens the package file anew, checks its footprint again and reads every file its block map
// lists, checking each block's hash: the first failure (kInstallFailed), or none. The file must
// still be the one read before, whose SHA-256 was `contentHash`.
std::optional<ReadError> CheckPackageBlocks(const std::string& path,
                                            const std::string& contentHash);
// The same for a package file already open, without the content hash (a payload in place in a
// bundle whose own hash was compared); `path` names it in messages.
std::optional<ReadError> CheckPackageBlocks(PackageSource file, const std::string& path);
// Whether `file` holds SHA-256 `contentHash`: the failure to give when it does not, or none.
// `kind` names the file in that failure.
std::optional<ReadError> CheckUnchanged(const PackageSource& file, const std::string& path,
                                        const std::string& contentHash,
                                        ArchiveKind kind = ArchiveKind::kPackage);

}  // namespace standin::package_file

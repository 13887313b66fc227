// The digests a package signature covers, computed from the archive: AXPC, every local file
// record before the signature's; AXCD, the central directory and end records as they would be
// without the signature; AXCT, AXBM and AXCI, the uncompressed content types, block map and
// code integrity catalog.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "package_file/archive_kind.h"
#include "package_file/package_file.h"
#include "package_file/package_source.h"
#include "package_file/zip_directory.h"

namespace standin::package_file {

struct SignedParts {
    const PackageSource& file;
    const ZipDirectory& directory;
    std::size_t signatureEntry;  // AppxSignature.p7x's, the last one of the directory
    std::string_view contentTypes;
    std::string_view blockMap;
    std::optional<std::string_view> codeIntegrity;
    ArchiveKind kind = ArchiveKind::kPackage;  // names the archive in a refusal
};

// None when every part's digest is the one signed (and nothing else is signed); else the
// refusal naming the first part that differs: the content types, block map and catalog, then
// the file records, then the central directory.
std::optional<ReadError> CheckDigests(const SignedParts& parts, const EVP_MD* digest,
                                      const std::map<std::string, std::string>& signedDigests);

}  // namespace standin::package_file

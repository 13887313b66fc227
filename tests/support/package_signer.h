// Signs a package archive the builder wrote: appends AppxSignature.p7x ("PKCX" + a DER PKCS#7
// SignedData over the archive's digests) as its last entry, leaving every byte before the
// central directory as it was. Also makes the broken signatures and after-signing changes
// that a verifier must refuse.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "support/test_certificates.h"
#include "support/timestamp_signer.h"

namespace kelvo::testing {

enum class DigestAlgorithm { Sha256, Sha384, Sha512 };

// The subject interface package the signature names.
enum class SignedFormat { Package, Bundle };

struct SigningOptions {
    SignedFormat format = SignedFormat::Package;
    // Faults: a prefix other than "PKCX"; digests hashed with another algorithm than the block
    // map's HashMethod; the signature's records written before the archive's last entry
    // instead of after it (both its local record and its directory record).
    std::string prefix = "PKCX";
    std::optional<DigestAlgorithm> digestAlgorithm;
    bool notLastEntry = false;
    // A timestamp on the signature (support/timestamp_signer.h); none: untimestamped.
    std::optional<TimestampSpec> timestamp;
};

// Signs the archive at `path` in place. Throws std::invalid_argument for an archive it cannot
// sign as the platform's tools would: already signed, ZIP64, spanned, with a comment or bytes
// between its records, with no block map, HashMethod or content types, or content types
// without the signature's Override.
void SignPackage(const std::string& path, const SigningCertificate& signer,
                 const SigningOptions& options = {});

// Changes after signing, as someone editing a signed package would make them, each leaving a
// well-formed archive: `edit` rewrites the bytes of the stored (not deflated) entry `name` in
// place at the same length, and its CRC-32 follows in the local header, the data descriptor and
// the directory record.
void ChangeStoredEntry(const std::string& path, const std::string& name,
                       const std::function<std::string(std::string)>& edit);
// Sets the external attributes of the directory record of `name` (what no reader checks).
void ChangeDirectoryRecord(const std::string& path, const std::string& name);

}  // namespace kelvo::testing

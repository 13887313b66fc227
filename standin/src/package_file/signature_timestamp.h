// The timestamp on a package's signature: a timestamping authority's word that the signature
// existed at a time, so that the signer's certificates are judged at that time rather than now
// and a signature made while they were valid outlives them. Two forms are read from the
// signer's unsigned attributes: an RFC 3161 token (1.3.6.1.4.1.311.3.3.1), a SignedData whose
// TSTInfo holds the hash of the signer's signature value, and the older PKCS #9
// countersignature (1.2.840.113549.1.9.6), a SignerInfo over that value with a signing time.
#pragma once

#include <variant>
#include <vector>

#include <openssl/pkcs7.h>

#include "package_file/certificate.h"
#include "package_file/package_file.h"
#include "package_file/signature_chain.h"

namespace standin::package_file {

// The time the timestamp on `signature` vouches for; none when it carries no timestamp. A
// timestamp that is there must hold: over this signature, its own signature valid, by an
// authority trusted as a signer is, fit for timestamping and valid at that time. Else the
// refusal TimestampNotVerified: a broken timestamp does not leave the check to fall back on now.
std::variant<CheckTime, ReadError> CheckTimestamp(PKCS7* signature,
                                                  const std::vector<Certificate>& trusted);

}  // namespace standin::package_file

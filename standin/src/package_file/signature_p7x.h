// AppxSignature.p7x read: "PKCX", then a DER PKCS#7 SignedData whose content is an
// SpcIndirectDataContent naming the package's subject interface and holding the digests of the
// package's parts. Reading it also verifies the PKCS#7 signature over that content with the
// signer's key; whom the key belongs to is the chain's question (signature_chain.h).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <openssl/evp.h>

#include "package_file/archive_kind.h"
#include "package_file/openssl_handles.h"
#include "package_file/package_file.h"

namespace standin::package_file {

// The largest AppxSignature.p7x read: a signature with its certificates is a few KiB.
inline constexpr std::uint64_t kMaxSignatureBytes = 1u << 20;

// The subject interface GUIDs as SpcSipInfo stores them.
inline constexpr unsigned char kPackageSip[16] = {0x4B, 0xDF, 0xC5, 0x0A, 0x07, 0xCE, 0xE2, 0x4D,
                                                  0xB7, 0x6E, 0x23, 0xC8, 0x39, 0xA0, 0x9F, 0xD1};
inline constexpr unsigned char kBundleSip[16] = {0xB3, 0x58, 0x5F, 0x0F, 0xDE, 0xAA, 0x9A, 0x4B,
                                                 0xA4, 0x34, 0x95, 0x74, 0x2D, 0x92, 0xEC, 0xEB};

struct PackageSignature {
    openssl::Pkcs7 pkcs7;
    const EVP_MD* digest = nullptr;  // of the parts' digests: SHA-256, -384 or -512
    // "AXPC", "AXCD", "AXCT", "AXBM", "AXCI" to the digest the signer signed.
    std::map<std::string, std::string> digests;
    X509* signer = nullptr;  // owned by pkcs7
};

// The signature in `bytes` (the whole file), or the refusal (MalformedSignature for a file that
// is no package signature, SignatureDoesNotVerify for one whose signature is wrong).
// A bundle's signature names the bundle's subject interface, a package's the package's.
std::variant<PackageSignature, ReadError> ReadPackageSignature(
    std::string_view bytes, ArchiveKind kind = ArchiveKind::kPackage);

}  // namespace standin::package_file

// Whether a PKCS #7 SignerInfo signs `content`: its message digest attribute is the hash of the
// content, and its signature over its signed attributes verifies with the key of `signer`. The
// package's own signer, a timestamp token's and a countersigner are each checked this way.
#pragma once

#include <string_view>

#include <openssl/pkcs7.h>

namespace standin::package_file {

enum class SignerInfoVerdict { kVerifies, kUnknownDigest, kDigestNotComputed, kDoesNotVerify };

// `container` is the SignedData that holds `info`, or the one beside it for a countersigner.
SignerInfoVerdict VerifySignerInfo(PKCS7* container, PKCS7_SIGNER_INFO* info, X509* signer,
                                   std::string_view content);

}  // namespace standin::package_file

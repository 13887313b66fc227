// Whether a certificate is one the stand-in trusts: itself in the trust list (as a certificate
// among the platform's trusted people is, whatever its issuer), or chained through the
// signature's own certificates to one in the list, each valid at the time the check is made
// for: now, or the time a verified timestamp vouches for. Then whether the signer may sign code.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include <openssl/pkcs7.h>

#include "package_file/certificate.h"
#include "package_file/package_file.h"
#include "package_file/trust_list.h"

namespace standin::package_file {

// When certificates are judged valid: none is now.
using CheckTime = std::optional<std::time_t>;

// The list's certificates, parsed; what is no certificate is left out.
std::vector<Certificate> TrustedCertificates(const TrustList& trust);

enum class ChainVerdict { kTrusted, kNotBuilt, kUntrustedRoot, kOutOfValidity };

// Untrusted roots are told before validity, so that a chain both untrusted and expired is
// refused for its trust.
ChainVerdict VerifyChain(X509* leaf, STACK_OF(X509) * carried,
                         const std::vector<Certificate>& trusted, CheckTime at);

// None when the signer of `signature` is trusted at `at` and fit for signing code; else the
// refusal: ChainNotBuilt when no chain reaches the list, UntrustedRoot when it ends in a
// self-signed root outside it, CertificateExpired, WrongUsage.
std::optional<ReadError> CheckSigner(X509* signer, PKCS7* signature,
                                     const std::vector<Certificate>& trusted, CheckTime at);

}  // namespace standin::package_file

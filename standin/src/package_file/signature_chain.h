// Whether the signer's certificate is one the stand-in trusts: itself in the trust list (as a
// certificate among the platform's trusted people is, whatever its issuer), or chained through
// the signature's own certificates to one in the list; then whether it may sign code.
#pragma once

#include <optional>

#include <openssl/pkcs7.h>

#include "package_file/package_file.h"
#include "package_file/trust_list.h"

namespace standin::package_file {

// None when trusted and fit for signing; else the refusal: ChainNotBuilt when no chain reaches
// the list, UntrustedRoot when it ends in a self-signed root outside it, CertificateExpired,
// WrongUsage, or the list's own problem.
std::optional<ReadError> CheckSigner(X509* signer, PKCS7* signature, const TrustList& trust);

}  // namespace standin::package_file

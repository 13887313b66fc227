// A certificate's name as the platform renders it for comparison with a manifest's Publisher:
// the relative names in reverse of their order in the certificate, ", " between them, " + "
// inside a multi-valued one, each as KEY=value with the platform's keys (CN, O, OU, L, S, C, E,
// ...; any other attribute as OID.<dotted form>), a value quoted when it holds a character that
// would end it or has spaces at its ends, quotes inside doubled.
#pragma once

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace standin::package_file {

// The name as text (UTF-8), or nothing when a value is not a string.
std::optional<std::string> CertificateNameText(const X509_NAME& name);

struct AttributeObjectFree {
    void operator()(ASN1_OBJECT* object) const noexcept { ASN1_OBJECT_free(object); }
};
using AttributeObject = std::unique_ptr<ASN1_OBJECT, AttributeObjectFree>;

// The attribute a key of that text names (CN, S, E, OID.2.5.4.3, ...); null for a key the
// platform does not write.
AttributeObject CertificateNameAttribute(std::string_view key);

}  // namespace standin::package_file

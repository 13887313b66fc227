// X.509 certificates as the signature check and the trust store hold them: parsed by OpenSSL
// from DER or PEM, owned by RAII handles, named as the platform names a subject.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;

namespace standin::package_file {

struct CertificateFree {
    void operator()(X509* certificate) const noexcept;
};
using Certificate = std::unique_ptr<X509, CertificateFree>;

// The largest certificate file read: a certificate is a few KiB, a PEM chain a few more.
inline constexpr std::size_t kMaxCertificateFileBytes = 1u << 20;

// The one certificate in `bytes` (DER, or the first of a PEM file); none when they hold none.
std::optional<Certificate> ParseCertificate(std::string_view bytes);

// The certificate's DER bytes.
std::string CertificateDer(const X509* certificate);

// Its subject as the platform writes a name (certificate_name.h): "CN=..., O=..., C=US"; empty
// for a name the platform would not write.
std::u16string CertificateSubject(const X509* certificate);

}  // namespace standin::package_file

/*
 * Turns certificate bytes into an owned OpenSSL object and back into DER or subject text.
 * ParseCertificate picks PEM or DER by looking for the PEM header; the other two functions borrow
 * the certificate and leave ownership with the caller. Failures come back as nullopt or an empty
 * string.
 */
#include "package_file/certificate.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "package_file/certificate_name.h"
#include "package_file/openssl_handles.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

using openssl::Bio;

bool LooksLikePem(std::string_view bytes) {
    return bytes.find("-----BEGIN CERTIFICATE-----") != std::string_view::npos;
}

}  // namespace

void CertificateFree::operator()(X509* certificate) const noexcept {
    X509_free(certificate);
}

std::optional<Certificate> ParseCertificate(std::string_view bytes) {
    const openssl::ErrorsCleared cleared;
    // The size limit also keeps the casts to int and long below within range.
    if (bytes.empty() || bytes.size() > kMaxCertificateFileBytes) return std::nullopt;
    if (LooksLikePem(bytes)) {
        // The BIO reads from `bytes` without copying them. Parsing stops after the first
        // certificate, so the rest of a PEM chain is ignored.
        Bio memory(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
        if (!memory) return std::nullopt;
        Certificate certificate(PEM_read_bio_X509(memory.get(), nullptr, nullptr, nullptr));
        if (!certificate) return std::nullopt;
        return certificate;
    }
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    // d2i_X509 moves `at` past what it consumed, which is how trailing bytes are noticed.
    Certificate certificate(d2i_X509(nullptr, &at, static_cast<long>(bytes.size())));
    // Bytes after the certificate make the file something else.
    if (!certificate || at != reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size())
        return std::nullopt;
    return certificate;
}

std::string CertificateDer(const X509* certificate) {
    // With a null `der`, i2d_X509 allocates the buffer itself, and it must go back through
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) return {};
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

std::u16string CertificateSubject(const X509* certificate) {
    // The name belongs to the certificate and must not be freed here.
    const X509_NAME* subject = X509_get_subject_name(certificate);
    if (subject == nullptr) return {};
    const auto text = CertificateNameText(*subject);
    return text ? Utf16(*text) : std::u16string();
}

}  // namespace standin::package_file

// The controls over the trust store.
#include "package_file/certificate.h"
#include "package_file/trust_list.h"
#include "repository/repository.h"
#include "standin/control.h"

namespace standin::control {

// False means that the text did not parse as a certificate, and the trust store is then left
// untouched.
bool TrustCertificate(const std::string& certificate) {
    const auto parsed = package_file::ParseCertificate(certificate);
    if (!parsed) return false;
    // The store receives the DER form taken from the parsed certificate, not the caller's text;
    // TrustedCertificates parses that form again.
    repository::TrustCertificate(package_file::CertificateDer(parsed->get()));
    return true;
}

void DistrustAll() {
    repository::DistrustAll();
}

std::vector<std::u16string> TrustedCertificates() {
    std::vector<std::u16string> subjects;
    // An entry that does not parse is passed over, so the list can be shorter than the store.
    for (const std::string& der : repository::TrustedCertificates())
        if (const auto certificate = package_file::ParseCertificate(der))
            subjects.push_back(package_file::CertificateSubject(certificate->get()));
    return subjects;
}

std::vector<TrustedFile> TrustedCertificateFiles() {
    std::vector<TrustedFile> files;
    // A file without a certificate still gets its record, with an empty subject beside its problem
    // text.
    for (const package_file::TrustFile& file : package_file::TrustFilesOfEnvironment())
        files.push_back({file.path,
                         file.certificate
                             ? package_file::CertificateSubject(file.certificate->get())
                             : std::u16string(),
                         file.ProblemText()});
    return files;
}

}  // namespace standin::control

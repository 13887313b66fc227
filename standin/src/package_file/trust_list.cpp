/*
 * Gathers the certificates a signature may chain to, from the caller's store and from files named
 * by an environment variable. TrustFilesOfEnvironment splits the variable, reads each file within
 * a size bound and records either a certificate or a problem for it. LoadTrustList adds those
 * certificates to the store's and turns the first problem into the list's error. Nothing is
 * cached, so each call reads the variable and the files again.
 */
#include "package_file/trust_list.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

// The variable's entries as host paths, with their UTF-8 texts for messages. Windows reads the
// variable wide, so that paths outside the ANSI code page name their files.
#ifdef _WIN32
using HostText = std::wstring;
constexpr wchar_t kSeparator = L';';
// The wide literal repeats kTrustVariable, which the error message prints, so the two must change
// together.
const wchar_t* Variable() {
    return _wgetenv(L"KELVO_STANDIN_TRUST");
}
#else
using HostText = std::string;
constexpr char kSeparator = ':';
const char* Variable() {
    return std::getenv(kTrustVariable);
}
#endif

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path HostPath(const HostText& entry) {
#ifdef _WIN32
    return std::filesystem::path(entry);
#else
    return std::filesystem::path(std::u8string(entry.begin(), entry.end()));
#endif
}

// At most one byte past the limit, so that a file too large is told from one that fits.
std::optional<std::string> ReadBounded(const std::filesystem::path& path) {
    std::error_code error;
    // With an error code, a missing file gives false instead of an exception; a directory is
    // turned away here too.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes(kMaxCertificateFileBytes + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer sets eof and fail but not bad, so only bad means a read
    // error; gcount then gives the true length.
    if (file.bad()) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

}  // namespace

std::string TrustFile::ProblemText() const {
    switch (problem) {
        case Problem::Unreadable:
            return "cannot be read";
        case Problem::NoCertificate:
            return "holds no certificate (DER or PEM)";
        case Problem::None:
            break;
    }
    return {};
}

std::vector<TrustFile> TrustFilesOfEnvironment() {
    std::vector<TrustFile> files;
    const auto* value = Variable();
    if (value == nullptr) return files;
    const HostText list(value);
    // For "a::b" the entries are "a", an empty one and "b": `start` goes 0, 2, 3, then 5, which is
    // past the size of 4 and ends the loop.
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(kSeparator, start);
        if (end == HostText::npos) end = list.size();
        const HostText entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const std::filesystem::path path = HostPath(entry);
        TrustFile file{Utf8(path), std::nullopt, TrustFile::Problem::None};
        const auto bytes = ReadBounded(path);
        if (!bytes)
            file.problem = TrustFile::Problem::Unreadable;
        else if (!(file.certificate = ParseCertificate(*bytes)))
            file.problem = TrustFile::Problem::NoCertificate;
        files.push_back(std::move(file));
    }
    return files;
}

TrustList LoadTrustList(const std::vector<std::string>& storeDer) {
    TrustList trust;
    for (const std::string& der : storeDer)
        if (ParseCertificate(der)) trust.certificates.push_back(der);
    for (TrustFile& file : TrustFilesOfEnvironment()) {
        if (file.certificate) {
            // The file may have been PEM, so the certificate is encoded again to keep the list DER
            // throughout.
            trust.certificates.push_back(CertificateDer(file.certificate->get()));
        } else if (!trust.problem) {
            // Only the first problem is kept, but later files still add their certificates.
            trust.problem = OpenFailure(
                file.problem == TrustFile::Problem::Unreadable ? kFileNotFound : kInvalidData,
                std::string(kTrustVariable) + " names the certificate file " + file.path +
                    ", which " + file.ProblemText() + ".");
        }
    }
    return trust;
}

}  // namespace standin::package_file

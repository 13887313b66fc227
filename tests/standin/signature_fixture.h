// Certificates and signed packages for the signature tests: certificates made at run time with
// OpenSSL (a root, an intermediate, leaves expired or for other usages), packages signed by
// osslsigncode, and the changes of a signed package's bytes that tampering makes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/package_builder.h"

namespace standin::package_file::testing {

// A payload file and a code integrity catalog.
inline constexpr char kPayload[] = "Contoso Notes, the payload.";
inline constexpr char kCatalog[] = "a code integrity catalog";

// The package's entries with their footprint, ready for a signature, all stored so that a test
// can change one in place; with a code integrity catalog when `catalog`.
std::vector<kelvo::testing::ArchiveEntry> SignableEntries(
    const std::string& manifestXml, bool catalog = false,
    kelvo::testing::HashMethod hashMethod = kelvo::testing::HashMethod::kSha256);

struct Made;
struct CertificateSpec {
    // The relative names in the certificate's order: {"C", "US"}, {"O", ...}, {"CN", ...}.
    std::vector<std::pair<std::string, std::string>> subject;
    const Made* issuer = nullptr;  // null: self-signed
    int validFromDays = -1;        // from now
    int validToDays = 365;
    bool authority = false;
    std::optional<std::string> extendedKeyUsage = "codeSigning";  // none: no extension
    std::optional<std::string> keyUsage = "digitalSignature";
};

// A certificate with its private key.
struct Made {
    std::string der;
    std::string pem;
    std::string keyPem;
    std::shared_ptr<void> key;          // EVP_PKEY, for the certificates it issues
    std::shared_ptr<void> certificate;  // X509
};
Made MakeCertificate(const CertificateSpec& description);

// A timestamp osslsigncode makes itself, without a server: by `authority` (its chain carried
// in the token), vouching for `time`, seconds since 1970.
struct BuiltInTimestamp {
    const Made* authority = nullptr;
    std::vector<const Made*> chain;
    long long time = 0;
};

// Signs `in` into `out` with `signer` (and its chain, carried in the signature), timestamped
// when `timestamp` says, by osslsigncode in `scratch`; its exit code.
int SignWithOsslsigncode(const std::string& in, const std::string& out, const Made& signer,
                         const std::vector<const Made*>& chain, const std::string& scratch,
                         const std::optional<BuiltInTimestamp>& timestamp = std::nullopt);
// osslsigncode's verdict on `file` with `root` as its trust; its exit code and output.
std::pair<int, std::string> VerifyWithOsslsigncode(const std::string& file, const Made& root,
                                                   const std::string& scratch);

// The signature file of the signed package `file` as the package holds it: "PKCX" and the DER.
std::string SignatureOf(const std::string& file, const std::string& scratch);

// The file's bytes.
std::string ReadBytes(const std::string& path);

// Replaces the content of the stored entry `name` in the archive's bytes with `content` of the
// same size, its CRC in the local header and the central directory too: a change of the entry
// that every ZIP reader takes.
void ReplaceStoredEntry(std::string& archive, const std::string& name, const std::string& content);

}  // namespace standin::package_file::testing

/*
 * Makes keys and certificates with OpenSSL, runs osslsigncode as a child process and patches ZIP
 * bytes by hand. MakeCertificate yields a Made whose PEM texts are written to a scratch directory
 * for the tool, and whose live key and certificate can issue further certificates. Tool runs go
 * through Run and leave their output in the same osslsigncode.txt, so read it before the next run
 * in that directory. ReplaceStoredEntry works only on stored entries, which is why SignableEntries
 * turns compression off. Setup failures throw, while the exit codes of signing and verifying go
 * back to the caller.
 */
#include "standin/signature_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/package_builder.h"

// POSIX leaves this declaration to the program. Run passes it on so that the child gets the same
// environment as the test.
extern char** environ;

namespace standin::package_file::testing {
namespace {

// Made keeps its OpenSSL objects as shared_ptr<void>, so the header needs no OpenSSL types. The
// cast holds because MakeCertificate stores an EVP_PKEY there; the pointer is borrowed, and Made
// still owns the key.
EVP_PKEY* Key(const Made& made) {
    return static_cast<EVP_PKEY*>(made.key.get());
}
X509* Certificate(const Made& made) {
    return static_cast<X509*>(made.certificate.get());
}

// The calls passed as `ok` do the real work and are evaluated in every build, which an assert
// would not guarantee.
void Require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("cannot make the certificate: ") + what);
}

// For a self-signed certificate the issuer is the certificate itself. The context lets values such
// as "hash" and "keyid:always" be computed from the two certificates, so what they derive from
// must already be set.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
    // X509_add_ext adds a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// `write` gets the memory BIO and must return 1 on success, as the PEM_write_bio functions do.
template <class Write>
std::string Pem(Write write) {
    BIO* memory = BIO_new(BIO_s_mem());
    Require(memory != nullptr && write(memory) == 1, "PEM");
    char* data = nullptr;
    // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed.
    const long length = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return text;
}

// The CRC-32 that ZIP headers hold, worked out bit by bit without a table. An empty string gives
// 0.
std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // The subtraction makes a mask from the low bit: all ones when it is 1, so the polynomial
        // is applied, and 0 when it is 0, so only the shift remains.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Reads `count` bytes with the lowest first, as ZIP fields are laid out: the bytes 34 12 (hex)
// give 0x1234. It starts at the highest byte, and at() throws when the field runs past the end.
std::uint64_t Little(const std::string& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value =
            (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
    return value;
}

// The inverse of Little, overwriting in place without changing the string's length. Bits above
// `count` bytes are dropped.
void PutLittle(std::string& bytes, std::size_t at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (8 * i));
}

// Runs the program with its output in `output`; its exit code.
int Run(const std::vector<std::string>& arguments, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: stdout is opened on the file first, then stderr
    // becomes a copy of it. Swapped, stderr would go to the parent's stdout.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers refer to the strings in `arguments`, which outlive the spawn. The list has to
    // end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + arguments[0] + " (is it installed?)");
    int status = 0;
    if (waitpid(child, &status, 0) != child) throw std::runtime_error("lost " + arguments[0]);
    // A child ended by a signal has no exit code; 128 stands for that, so it cannot pass for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

std::vector<kelvo::testing::ArchiveEntry> SignableEntries(const std::string& manifestXml,
                                                          bool catalog,
                                                          kelvo::testing::HashMethod hashMethod) {
    kelvo::testing::PackageLayout layout;
    layout.manifestXml = manifestXml;
    layout.manifestCompressed = false;
    layout.payload.push_back({"payload.txt", kPayload, false});
    if (catalog) layout.payload.push_back({"AppxMetadata/CodeIntegrity.cat", kCatalog, false});
    layout.forSigning = true;
    layout.hashMethod = hashMethod;
    // Marks every entry it is handed as stored, including those the layout adds beyond the
    // payload, since ReplaceStoredEntry refuses any other method.
    layout.editEntries = [](std::vector<kelvo::testing::ArchiveEntry>& entries) {
        for (kelvo::testing::ArchiveEntry& entry : entries) entry.compressed = false;
    };
    return kelvo::testing::PackageArchiveEntries(layout);
}

Made MakeCertificate(const CertificateSpec& description) {
    Made made;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Require(key != nullptr, "key");
    // Ownership passes to `made` at once, so a Require that throws further down still frees the
    // key; the certificate below is held the same way.
    made.key =
        std::shared_ptr<void>(key, [](void* k) { EVP_PKEY_free(static_cast<EVP_PKEY*>(k)); });
    X509* certificate = X509_new();
    Require(certificate != nullptr, "X509");
    made.certificate =
        std::shared_ptr<void>(certificate, [](void* c) { X509_free(static_cast<X509*>(c)); });

    // Counts across calls, so certificates from one issuer differ in serial number: the first gets
    // 1001, the next 1002.
    static long serial = 1000;
    Require(X509_set_version(certificate, X509_VERSION_3) == 1 &&
                ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial) == 1,
            "serial");
    // This is the certificate's own name, edited in place. Each field is appended as a relative
    // name of its own, which keeps the order of `subject`.
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [field, value] : description.subject)
        Require(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(value.c_str()),
                                           -1, -1, 0) == 1,
                "subject");
    // Without an issuer the certificate and its key stand in for one. The subject must be complete
    // by now, because the issuer name is copied from it.
    X509* issuer = description.issuer != nullptr ? Certificate(*description.issuer) : certificate;
    EVP_PKEY* issuerKey = description.issuer != nullptr ? Key(*description.issuer) : key;
    Require(X509_set_issuer_name(certificate, X509_get_subject_name(issuer)) == 1, "issuer");
    // The offsets are seconds from now: -30 and -1 days give a certificate that ran out a day ago.
    Require(X509_gmtime_adj(X509_getm_notBefore(certificate), 86400L * description.validFromDays) &&
                X509_gmtime_adj(X509_getm_notAfter(certificate), 86400L * description.validToDays),
            "validity");
    Require(X509_set_pubkey(certificate, key) == 1, "public key");
    AddExtension(certificate, issuer, NID_basic_constraints,
                 description.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    // "hash" is taken from the public key, so the key is set first. Certificates issued by this
    // one copy the identifier for their "keyid:always", which fails if the issuer has none.
    AddExtension(certificate, issuer, NID_subject_key_identifier, "hash");
    if (description.issuer != nullptr)
        AddExtension(certificate, issuer, NID_authority_key_identifier, "keyid:always");
    if (description.extendedKeyUsage)
        AddExtension(certificate, issuer, NID_ext_key_usage, *description.extendedKeyUsage);
    if (description.keyUsage)
        AddExtension(certificate, issuer, NID_key_usage, *description.keyUsage);
    // Signing comes last because the signature covers all the fields and extensions above. It
    // returns the signature's size, hence the check for more than 0.
    Require(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "signature");

    unsigned char* der = nullptr;
    // With a null `der`, i2d_X509 allocates the buffer itself, and OPENSSL_free has to release it.
    const int length = i2d_X509(certificate, &der);
    Require(length > 0, "DER");
    made.der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    made.pem = Pem([&](BIO* out) { return PEM_write_bio_X509(out, certificate); });
    // No cipher and no passphrase: the key is written unencrypted, so osslsigncode can read it
    // without asking.
    made.keyPem = Pem([&](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    return made;
}

int SignWithOsslsigncode(const std::string& in, const std::string& out, const Made& signer,
                         const std::vector<const Made*>& chain, const std::string& scratch,
                         const std::optional<BuiltInTimestamp>& timestamp) {
    // The signer's certificate goes first, then the ones to carry along with it.
    std::string certificates = signer.pem;
    for (const Made* link : chain) certificates += link->pem;
    kelvo::testing::WriteFile(scratch + "/certs.pem", certificates);
    kelvo::testing::WriteFile(scratch + "/key.pem", signer.keyPem);
    std::remove(out.c_str());  // osslsigncode writes no file that exists
    std::vector<std::string> command{"osslsigncode", "sign",
                                     "-certs",       scratch + "/certs.pem",
                                     "-key",         scratch + "/key.pem",
                                     "-in",          in,
                                     "-out",         out};
    if (timestamp) {
        std::string authority = timestamp->authority->pem;
        for (const Made* link : timestamp->chain) authority += link->pem;
        kelvo::testing::WriteFile(scratch + "/tsa-certs.pem", authority);
        kelvo::testing::WriteFile(scratch + "/tsa-key.pem", timestamp->authority->keyPem);
        command.insert(command.end(),
                       {"-TSA-certs", scratch + "/tsa-certs.pem", "-TSA-key",
                        scratch + "/tsa-key.pem", "-TSA-time", std::to_string(timestamp->time)});
    }
    return Run(command, scratch + "/osslsigncode.txt");
}

std::pair<int, std::string> VerifyWithOsslsigncode(const std::string& file, const Made& root,
                                                   const std::string& scratch) {
    kelvo::testing::WriteFile(scratch + "/root.pem", root.pem);
    const int code = Run({"osslsigncode", "verify", "-CAfile", scratch + "/root.pem", "-in", file},
                         scratch + "/osslsigncode.txt");
    return {code, ReadBytes(scratch + "/osslsigncode.txt")};
}

std::string SignatureOf(const std::string& file, const std::string& scratch) {
    const std::string der = scratch + "/signature.der";
    // Removes the result of an earlier call, so an old signature cannot be read as this file's.
    std::remove(der.c_str());
    if (Run({"osslsigncode", "extract-signature", "-in", file, "-out", der},
            scratch + "/osslsigncode.txt") != 0)
        throw std::runtime_error("osslsigncode cannot extract the signature of " + file);
    return "PKCX" + ReadBytes(der);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void ReplaceStoredEntry(std::string& archive, const std::string& name, const std::string& content) {
    // The end record is the last structure in a ZIP archive, so the search runs backwards. It
    // holds the entry count at offset 10 and the central directory's start at 16.
    const std::size_t end = archive.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) throw std::runtime_error("no end record");
    const std::size_t entries = Little(archive, end + 10, 2);
    std::size_t at = Little(archive, end + 16, 4);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t nameLength = Little(archive, at + 28, 2);
        // A central directory record is 46 fixed bytes, then the name, the extra field and the
        // comment, whose lengths are at 28, 30 and 32.
        const std::size_t recordSize =
            46 + nameLength + Little(archive, at + 30, 2) + Little(archive, at + 32, 2);
        if (archive.compare(at + 46, nameLength, name) == 0) {
            // Refuses before anything is written: the method must be 0 (stored), the size must
            // match so that no later offset moves, and flag bit 3, which puts the CRC and sizes
            // after the data, must be clear.
            if (Little(archive, at + 10, 2) != 0 || Little(archive, at + 20, 4) != content.size() ||
                (Little(archive, at + 8, 2) & 8) != 0)
                throw std::runtime_error(name +
                                         " is not stored with its sizes in its header: method " +
                                         std::to_string(Little(archive, at + 10, 2)) + ", flags " +
                                         std::to_string(Little(archive, at + 8, 2)) + ", " +
                                         std::to_string(Little(archive, at + 20, 4)) +
                                         " bytes for " + std::to_string(content.size()));
            const std::size_t local = Little(archive, at + 42, 4);
            // The local header has its own name and extra lengths, and the extra may differ from
            // the central one, so they are read again. With "payload.txt" and no extra field the
            // data starts at local + 30 + 11.
            const std::size_t data =
                local + 30 + Little(archive, local + 26, 2) + Little(archive, local + 28, 2);
            archive.replace(data, content.size(), content);
            const std::uint32_t crc = Crc32(content);
            // Both headers carry the CRC; with only one updated, a ZIP reader would see a corrupt
            // entry rather than a changed one.
            PutLittle(archive, at + 16, crc, 4);
            PutLittle(archive, local + 14, crc, 4);
            return;
        }
        at += recordSize;
    }
    throw std::runtime_error("no entry " + name);
}

}  // namespace standin::package_file::testing

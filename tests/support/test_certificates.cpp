#include "support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

#include "package_file/certificate_name.h"

namespace kelvo::testing {
namespace {

using standin::package_file::AttributeObject;
using standin::package_file::CertificateNameAttribute;
using standin::package_file::CertificateNameText;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("test certificates: " + what);
}

struct NameFree {
    void operator()(X509_NAME* name) const noexcept { X509_NAME_free(name); }
};
using Name = std::unique_ptr<X509_NAME, NameFree>;

struct Attribute {
    std::string key;
    std::string value;
};
using RelativeName = std::vector<Attribute>;

// The relative names of a Publisher text in the text's order: KEY=value, ", " between relative
// names, " + " inside one, a quoted value with its inner quotes doubled.
std::vector<RelativeName> ParsePublisher(const std::string& text) {
    std::vector<RelativeName> names(1);
    std::size_t at = 0;
    const auto invalid = [&text](const char* why) {
        throw std::invalid_argument("publisher \"" + text + "\": " + why);
    };
    while (true) {
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos || equals == at) invalid("a KEY=value expected");
        Attribute attribute{text.substr(at, equals - at), {}};
        at = equals + 1;
        if (at < text.size() && text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size()) invalid("an unterminated quote");
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        attribute.value += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                attribute.value += text[at];
            }
        } else {
            const std::size_t end = std::min(text.find_first_of(",+", at), text.size());
            attribute.value = text.substr(at, end - at);
            while (!attribute.value.empty() && attribute.value.back() == ' ')
                attribute.value.pop_back();
            at = end;
        }
        names.back().push_back(std::move(attribute));
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) return names;
        if (text[at] == ',')
            names.emplace_back();
        else if (text[at] != '+')
            invalid("',' or '+' expected after a value");
        for (++at; at < text.size() && text[at] == ' ';) ++at;
    }
}

// The certificate name for a Publisher text: its relative names in reverse, as the platform
// renders them back.
Name NameOf(const std::string& publisher) {
    Name name(X509_NAME_new());
    if (!name) Fail("no memory");
    const std::vector<RelativeName> relativeNames = ParsePublisher(publisher);
    for (auto relative = relativeNames.rbegin(); relative != relativeNames.rend(); ++relative) {
        bool first = true;
        for (const Attribute& attribute : *relative) {
            const AttributeObject object = CertificateNameAttribute(attribute.key);
            if (!object)
                throw std::invalid_argument("publisher \"" + publisher + "\": no attribute " +
                                            attribute.key);
            const auto* bytes = reinterpret_cast<const unsigned char*>(attribute.value.data());
            if (X509_NAME_add_entry_by_OBJ(name.get(), object.get(), MBSTRING_UTF8, bytes,
                                           static_cast<int>(attribute.value.size()), -1,
                                           first ? 0 : -1) != 1)
                throw std::invalid_argument("publisher \"" + publisher + "\": " + attribute.key +
                                            "=" + attribute.value + " is no valid attribute");
            first = false;
        }
    }
    return name;
}

PrivateKey NewKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (key == nullptr) Fail("cannot make an RSA key");
    return PrivateKey(key, EVP_PKEY_free);
}

const PrivateKey& AuthorityKey() {
    static const PrivateKey key = NewKey();
    return key;
}
const PrivateKey& IntermediateKey() {
    static const PrivateKey key = NewKey();
    return key;
}
const PrivateKey& SignerKey() {
    static const PrivateKey key = NewKey();
    return key;
}
const PrivateKey& TimestamperKey() {
    static const PrivateKey key = NewKey();
    return key;
}

constexpr long kDay = 24L * 60 * 60;
constexpr long kYear = 365 * kDay;

struct Profile {
    bool authority = false;
    long validFrom = -kDay;  // seconds from now
    long validUntil = 2 * 365 * kDay;
    const char* keyUsage = "critical,digitalSignature";
    const char* extendedKeyUsage = "codeSigning";
};

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) Fail(std::string("cannot make the extension ") + value);
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    if (added != 1) Fail(std::string("cannot add the extension ") + value);
}

// A certificate for `subject` and `subjectKey`, signed by `issuer` and its key (its own
// signature when `issuer` is null).
Certificate Issue(const X509_NAME& subject, EVP_PKEY& subjectKey, const X509* issuer,
                  EVP_PKEY& issuerKey, const Profile& profile) {
    Certificate certificate(X509_new(), X509_free);
    if (!certificate) Fail("no memory");
    X509* made = certificate.get();
    unsigned char serial[8];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("no random serial number");
    serial[0] &= 0x7F;  // positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet =
        number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(made)) != nullptr;
    BN_free(number);
    if (!serialSet || X509_set_version(made, X509_VERSION_3) != 1 ||
        X509_set_subject_name(made, &subject) != 1 ||
        X509_set_issuer_name(made, issuer != nullptr ? X509_get_subject_name(issuer) : &subject) !=
            1 ||
        X509_gmtime_adj(X509_getm_notBefore(made), profile.validFrom) == nullptr ||
        X509_gmtime_adj(X509_getm_notAfter(made), profile.validUntil) == nullptr ||
        X509_set_pubkey(made, &subjectKey) != 1)
        Fail("cannot fill in a certificate");

    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer != nullptr ? const_cast<X509*>(issuer) : made, made, nullptr,
                   nullptr, 0);
    AddExtension(made, context, NID_basic_constraints,
                 profile.authority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(made, context, NID_key_usage, profile.keyUsage);
    if (profile.extendedKeyUsage != nullptr)
        AddExtension(made, context, NID_ext_key_usage, profile.extendedKeyUsage);
    AddExtension(made, context, NID_subject_key_identifier, "hash");
    AddExtension(made, context, NID_authority_key_identifier, "keyid:always");
    if (X509_sign(made, &issuerKey, EVP_sha256()) <= 0) Fail("cannot sign a certificate");
    return certificate;
}

// Valid long before the signers, so that a chain judged at a timestamp's time in an expired
// signer's life holds.
constexpr Profile kAuthorityProfile{true, -5 * kYear, 10 * kYear, "critical,keyCertSign,cRLSign",
                                    nullptr};

const Certificate& IntermediateCertificate() {
    static const Certificate intermediate = [] {
        const Name name = NameOf("CN=KELVO Test Intermediate, O=KELVO Tests");
        return Issue(*name, *IntermediateKey(), TestRootCertificate().get(), *AuthorityKey(),
                     kAuthorityProfile);
    }();
    return intermediate;
}

}  // namespace

const Certificate& TestRootCertificate() {
    static const Certificate root = [] {
        const Name name = NameOf("CN=KELVO Test Root, O=KELVO Tests");
        return Issue(*name, *AuthorityKey(), nullptr, *AuthorityKey(), kAuthorityProfile);
    }();
    return root;
}

SigningCertificate MakeSigningCertificate(const std::string& publisher, SignerKind kind) {
    const Name subject = NameOf(publisher);
    const std::optional<std::string> rendered = CertificateNameText(*subject);
    if (rendered != publisher)
        throw std::invalid_argument("publisher \"" + publisher + "\" renders as \"" +
                                    rendered.value_or("(no text)") + "\"");
    Profile profile;
    const X509* issuer = TestRootCertificate().get();
    EVP_PKEY* issuerKey = AuthorityKey().get();
    std::vector<Certificate> chain;
    switch (kind) {
        case SignerKind::IssuedByRoot:
            break;
        case SignerKind::IssuedByIntermediate:
            issuer = IntermediateCertificate().get();
            issuerKey = IntermediateKey().get();
            chain.push_back(IntermediateCertificate());
            break;
        case SignerKind::SelfSigned:
            issuer = nullptr;
            issuerKey = SignerKey().get();
            break;
        case SignerKind::Expired:
            profile.validFrom = -2 * kYear;
            profile.validUntil = -kYear;
            break;
        case SignerKind::WithoutCodeSigning:
            profile.extendedKeyUsage = "serverAuth";
            break;
        case SignerKind::WithoutDigitalSignature:
            profile.keyUsage = "critical,keyEncipherment";
            break;
    }
    Certificate certificate = Issue(*subject, *SignerKey(), issuer, *issuerKey, profile);
    return {std::move(certificate), SignerKey(), std::move(chain)};
}

SigningCertificate MakeTimestampingCertificate(TimestamperKind kind) {
    const Name subject = NameOf("CN=KELVO Test Timestamping, O=KELVO Tests");
    Profile profile{false, -4 * kYear, 5 * kYear, "critical,digitalSignature",
                    "critical,timeStamping"};
    const X509* issuer = TestRootCertificate().get();
    EVP_PKEY* issuerKey = AuthorityKey().get();
    switch (kind) {
        case TimestamperKind::IssuedByRoot:
            break;
        case TimestamperKind::SelfSigned:
            issuer = nullptr;
            issuerKey = TimestamperKey().get();
            break;
        case TimestamperKind::WithoutTimestamping:
            profile.extendedKeyUsage = "codeSigning";
            break;
        case TimestamperKind::IssuedLastMonth:
            profile.validFrom = -30 * kDay;
            break;
    }
    return {Issue(*subject, *TimestamperKey(), issuer, *issuerKey, profile), TimestamperKey(), {}};
}

std::string CertificateDer(const X509& certificate) {
    unsigned char* bytes = nullptr;
    const int length = i2d_X509(&certificate, &bytes);
    if (length <= 0) Fail("cannot encode a certificate");
    std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

namespace {
template <typename Write>
std::string Pem(const Write& write) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> memory(BIO_new(BIO_s_mem()), BIO_free);
    if (!memory || write(memory.get()) != 1) Fail("cannot write PEM");
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(memory.get(), &bytes);
    return std::string(bytes, static_cast<std::size_t>(length));
}
}  // namespace

std::string CertificatePem(const X509& certificate) {
    return Pem([&certificate](BIO* bio) { return PEM_write_bio_X509(bio, &certificate); });
}

std::string PrivateKeyPem(const EVP_PKEY& key) {
    return Pem([&key](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, &key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

}  // namespace kelvo::testing

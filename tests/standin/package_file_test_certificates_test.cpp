// The test certificates the signature tests sign with: what each kind is, and subjects that
// render as the Publisher texts they were made for.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "package_file/certificate_name.h"
#include "support/test_certificates.h"

namespace kelvo::testing {
namespace {

// Makes a certificate of each kind and lets OpenSSL judge it: its chain against the test root, its
// key usages, its private key, and its DER and PEM forms read back. The second test takes
// Publisher texts through MakeSigningCertificate into a subject and back through
// CertificateNameText, which must return the same text, and checks that malformed texts throw.
constexpr char kPublisher[] = "CN=Contoso Software, O=Contoso Ltd., C=US";

TEST(PackageFileTestCertificates, CertificatesAreWhatTheirKindSays) {
    const struct {
        SignerKind kind;
        int verifyError;  // X509_V_OK: chains to the root
        bool codeSigning;
        bool digitalSignature;
        // How many certificates come with the signing one to link it to the root: one for the
        // intermediate kind, otherwise none.
        std::size_t chain;
    } cases[] = {
        {SignerKind::IssuedByRoot, X509_V_OK, true, true, 0},
        {SignerKind::IssuedByIntermediate, X509_V_OK, true, true, 1},
        {SignerKind::SelfSigned, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, true, true, 0},
        {SignerKind::Expired, X509_V_ERR_CERT_HAS_EXPIRED, true, true, 0},
        {SignerKind::WithoutCodeSigning, X509_V_OK, false, true, 0},
        {SignerKind::WithoutDigitalSignature, X509_V_OK, true, false, 0},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(static_cast<int>(example.kind));
        const SigningCertificate made = MakeSigningCertificate(kPublisher, example.kind);
        X509* certificate = made.certificate.get();
        // Compared as an optional, so a subject that cannot be rendered fails here as well.
        EXPECT_EQ(standin::package_file::CertificateNameText(*X509_get_subject_name(certificate)),
                  std::optional<std::string>(kPublisher));
        EXPECT_EQ(X509_check_private_key(certificate, made.key.get()), 1);
        EXPECT_EQ(made.chain.size(), example.chain);

        X509_STORE* store = X509_STORE_new();
        // The root is the sole trust anchor, which is why the self-signed kind ends in its own
        // error code.
        X509_STORE_add_cert(store, TestRootCertificate().get());
        STACK_OF(X509)* untrusted = sk_X509_new_null();
        // These only help to build the path and are not trusted themselves. Without them the
        // intermediate kind would not reach the root.
        for (const Certificate& link : made.chain) sk_X509_push(untrusted, link.get());
        X509_STORE_CTX* context = X509_STORE_CTX_new();
        X509_STORE_CTX_init(context, store, certificate, untrusted);
        // No purpose is set for the verification, so a certificate without code signing still
        // verifies. Its usages are checked separately below.
        const bool verified = X509_verify_cert(context) == 1;
        EXPECT_EQ(verified ? X509_V_OK : X509_STORE_CTX_get_error(context), example.verifyError);
        X509_STORE_CTX_free(context);
        // Frees the stack alone, since `made.chain` still owns the certificates pushed onto it.
        sk_X509_free(untrusted);
        X509_STORE_free(store);

        // OpenSSL reports every usage as present when the extension is missing. The kind without
        // code signing must therefore carry the extension with other usages, and the same holds
        // for key usage below.
        EXPECT_EQ((X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) != 0,
                  example.codeSigning);
        EXPECT_EQ((X509_get_key_usage(certificate) & KU_DIGITAL_SIGNATURE) != 0,
                  example.digitalSignature);

        // The DER a .cer file holds, and the PEM.
        const std::string der = CertificateDer(*certificate);
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        const std::unique_ptr<X509, decltype(&X509_free)> fromDer(
            d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
        ASSERT_NE(fromDer, nullptr);
        EXPECT_EQ(X509_cmp(fromDer.get(), certificate), 0);
        const std::string pem = CertificatePem(*certificate);
        // The BIO reads from `pem` without copying it, so `pem` is declared first and outlives it.
        const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
            BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
        const std::unique_ptr<X509, decltype(&X509_free)> fromPem(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
        ASSERT_NE(fromPem, nullptr);
        EXPECT_EQ(X509_cmp(fromPem.get(), certificate), 0);
    }
}

// The texts cover a quoted comma, doubled quotes, an attribute given by its OID and two attributes
// joined by a plus sign.
TEST(PackageFileTestCertificates, PublisherTextsBecomeSubjectsThatRenderBackTheSame) {
    for (const char* publisher :
         {"CN=Contoso Software, O=Contoso Ltd., C=US", "CN=\"Contoso, Inc.\", C=US",
          "CN=AppModelSamples, OID.2.25.311729368913984317654407730594956997722=1",
          "CN=a + O=b, C=US", "E=dave@contoso.example, CN=Dave, OU=Tools, L=Redmond, S=WA",
          "CN=\"Say \"\"hi\"\"\""}) {
        const SigningCertificate made = MakeSigningCertificate(publisher);
        EXPECT_EQ(standin::package_file::CertificateNameText(
                      *X509_get_subject_name(made.certificate.get())),
                  std::optional<std::string>(publisher));
    }
    // Among these are a country of three letters, an unknown attribute, an unclosed quote, a comma
    // without the space after it and a key without a value.
    for (const char* invalid : {"CN=x, C=USA", "Foo=bar", "CN=\"open", "CN=x,O=y", "CN", ""}) {
        EXPECT_THROW(MakeSigningCertificate(invalid), std::invalid_argument) << invalid;
    }
}

}  // namespace
}  // namespace kelvo::testing

// Certificates for signing test packages, made at run time: a test certificate authority
// (a root and an intermediate), code-signing certificates whose subject, as the platform
// renders it, is a given Publisher text, and timestamping authorities' certificates. The keys
// are RSA 2048, made once per process.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::testing {

using Certificate = std::shared_ptr<X509>;
using PrivateKey = std::shared_ptr<EVP_PKEY>;

// What a signing certificate is made as: the good one and the faults a verifier refuses.
enum class SignerKind {
    IssuedByRoot,          // issued by the test root
    IssuedByIntermediate,  // by the test intermediate, which the root issued (the chain holds it)
    SelfSigned,            // its own issuer
    Expired,               // by the root, valid from two years ago until a year ago
    WithoutCodeSigning,    // by the root, extended key usage server authentication only
    WithoutDigitalSignature,  // by the root, key usage key encipherment only
};

struct SigningCertificate {
    Certificate certificate;
    PrivateKey key;
    std::vector<Certificate> chain;  // the certificates between it and the root, nearest first
};

// A signing certificate whose subject renders as `publisher` ("CN=Contoso Software,
// O=Contoso Ltd., C=US"); throws std::invalid_argument for a text the platform would not
// write for a certificate name.
SigningCertificate MakeSigningCertificate(const std::string& publisher,
                                          SignerKind kind = SignerKind::IssuedByRoot);

// What a timestamping authority's certificate is made as. Valid from four years ago, so that a
// timestamp may vouch for a time in the life of an expired signing certificate.
enum class TimestamperKind {
    IssuedByRoot,         // issued by the test root, for timestamping only (critical)
    SelfSigned,           // its own issuer
    WithoutTimestamping,  // by the root, extended key usage code signing only
    IssuedLastMonth,      // by the root, valid from a month ago only
};

// The authority "CN=KELVO Test Timestamping, O=KELVO Tests" as `kind` says.
SigningCertificate MakeTimestampingCertificate(
    TimestamperKind kind = TimestamperKind::IssuedByRoot);

// The test root, which a test trusts to accept what its certificates sign.
const Certificate& TestRootCertificate();

std::string CertificateDer(const X509& certificate);
std::string CertificatePem(const X509& certificate);
// The key, unencrypted, for another tool to sign with in a test.
std::string PrivateKeyPem(const EVP_PKEY& key);

}  // namespace kelvo::testing

/*
 * Judges a signer's certificate against the trust list with OpenSSL and turns the verdict into a
 * refusal or none. CheckSigner hands the signature's own certificates to VerifyChain, which
 * answers at once for a listed leaf and otherwise has OpenSSL build a chain, with NoteError
 * collecting what goes wrong in a ChainErrors. The flags are then ranked into one ChainVerdict,
 * and the signer's usage is looked at after the chain is found trusted.
 */
#include "package_file/signature_chain.h"

#include <openssl/x509v3.h>

#include "package_file/openssl_handles.h"
#include "package_file/signature_errors.h"

namespace standin::package_file {
namespace {

bool Listed(X509* certificate, const std::vector<Certificate>& trusted) {
    for (const Certificate& listed : trusted)
        if (X509_cmp(listed.get(), certificate) == 0) return true;
    return false;
}

// What went wrong while the chain was verified, each kind noted once: the verification goes on
// past each error, so that a chain that is both untrusted and expired is refused for its trust.
struct ChainErrors {
    bool noIssuer = false;
    bool untrustedRoot = false;
    bool expired = false;
    // Errors outside the three kinds above; they are reported as a chain that could not be built.
    bool other = false;
};

// OpenSSL calls this for each certificate it checks, with `ok` 0 on an error. Returning 1 lets the
// verification continue, so what went wrong has to be read from ChainErrors, reached through the
// context's app data.
int NoteError(int ok, X509_STORE_CTX* context) {
    if (ok == 1) return 1;
    auto* errors = static_cast<ChainErrors*>(X509_STORE_CTX_get_app_data(context));
    switch (X509_STORE_CTX_get_error(context)) {
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            errors->noIssuer = true;
            break;
        // A self-signed leaf outside the list lands here, as does a chain ending in a self-signed
        // root outside it.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
            errors->untrustedRoot = true;
            break;
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            errors->expired = true;
            break;
        default:
            errors->other = true;
    }
    return 1;
}

// X509_cmp_time takes a null time as now and returns 0 when it cannot read a certificate's time,
// which fails both comparisons. A time equal to notBefore is inside the period, one equal to
// notAfter is outside.
bool InValidity(X509* certificate, CheckTime at) {
    std::time_t* when = at ? &*at : nullptr;
    return X509_cmp_time(X509_get0_notBefore(certificate), when) < 0 &&
           X509_cmp_time(X509_get0_notAfter(certificate), when) > 0;
}

// A usage extension restricts the signer just when it is present: a certificate with neither
// passes, one with both must satisfy both.
std::optional<ReadError> CheckUsage(X509* signer) {
    const std::uint32_t flags = X509_get_extension_flags(signer);
    if ((flags & EXFLAG_XKUSAGE) != 0 && (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN) == 0)
        return WrongUsage("its extended key usage does not include code signing");
    if ((flags & EXFLAG_KUSAGE) != 0 && (X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0)
        return WrongUsage("its key usage does not include digital signatures");
    return std::nullopt;
}

}  // namespace

std::vector<Certificate> TrustedCertificates(const TrustList& trust) {
    std::vector<Certificate> trusted;
    for (const std::string& der : trust.certificates)
        if (auto certificate = ParseCertificate(der)) trusted.push_back(std::move(*certificate));
    return trusted;
}

ChainVerdict VerifyChain(X509* leaf, STACK_OF(X509) * carried,
                         const std::vector<Certificate>& trusted, CheckTime at) {
    // A listed leaf needs no issuer, so no chain is built and its own validity period decides.
    if (Listed(leaf, trusted))
        return InValidity(leaf, at) ? ChainVerdict::kTrusted : ChainVerdict::kOutOfValidity;
    const openssl::Store store(X509_STORE_new());
    const openssl::StoreContext context(X509_STORE_CTX_new());
    if (!store || !context) throw std::bad_alloc();
    for (const Certificate& listed : trusted)
        if (X509_STORE_add_cert(store.get(), listed.get()) != 1) throw std::bad_alloc();
    // A certificate of the list ends a chain whether or not it is a root.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    // The carried certificates serve as possible links of the chain; being carried does not make
    // them trusted.
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf, carried) != 1) throw std::bad_alloc();
    if (at) X509_STORE_CTX_set_time(context.get(), 0, *at);
    ChainErrors errors;
    X509_STORE_CTX_set_app_data(context.get(), &errors);
    X509_STORE_CTX_set_verify_cb(context.get(), NoteError);
    X509_verify_cert(context.get());
    // The order ranks the flags: a chain with a missing issuer and an expired certificate gives
    // kNotBuilt, not kOutOfValidity.
    if (errors.noIssuer) return ChainVerdict::kNotBuilt;
    if (errors.untrustedRoot) return ChainVerdict::kUntrustedRoot;
    if (errors.expired) return ChainVerdict::kOutOfValidity;
    if (errors.other) return ChainVerdict::kNotBuilt;
    return ChainVerdict::kTrusted;
}

std::optional<ReadError> CheckSigner(X509* signer, PKCS7* signature,
                                     const std::vector<Certificate>& trusted, CheckTime at) {
    switch (VerifyChain(signer, signature->d.sign->cert, trusted, at)) {
        case ChainVerdict::kTrusted:
            return CheckUsage(signer);
        case ChainVerdict::kNotBuilt:
            return ChainNotBuilt();
        case ChainVerdict::kUntrustedRoot:
            return UntrustedRoot();
        case ChainVerdict::kOutOfValidity:
            return CertificateExpired();
    }
    // Each verdict returns above; a value outside the enumeration is still refused.
    return ChainNotBuilt();
}

}  // namespace standin::package_file

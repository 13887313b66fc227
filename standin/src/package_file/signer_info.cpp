/*
 * Hashes the content through a digest BIO into a null sink, then lets PKCS7_signatureVerify
 * compare that hash with the signed attribute and check the signature with the signer's key.
 */
#include "package_file/signer_info.h"

#include <new>

#include "package_file/openssl_handles.h"

namespace standin::package_file {

SignerInfoVerdict VerifySignerInfo(PKCS7* container, PKCS7_SIGNER_INFO* info, X509* signer,
                                   std::string_view content) {
    const ASN1_OBJECT* algorithm = nullptr;
    X509_ALGOR_get0(&algorithm, nullptr, nullptr, info->digest_alg);
    const EVP_MD* digest = EVP_get_digestbyobj(algorithm);
    if (digest == nullptr) return SignerInfoVerdict::kUnknownDigest;
    // The digest must be the one `info` names, because PKCS7_signatureVerify searches the BIO
    // chain for that algorithm.
    openssl::Bio hashing(BIO_new(BIO_f_md()));
    openssl::Bio sink(BIO_new(BIO_s_null()));
    if (!hashing || !sink) throw std::bad_alloc();
    BIO_push(hashing.get(), sink.release());  // freed with the chain
    if (BIO_set_md(hashing.get(), digest) <= 0 ||
        BIO_write(hashing.get(), content.data(), static_cast<int>(content.size())) !=
            static_cast<int>(content.size()))
        return SignerInfoVerdict::kDigestNotComputed;
    // Zero is a mismatch and a negative value an error; both count as not verified.
    if (PKCS7_signatureVerify(hashing.get(), container, info, signer) <= 0)
        return SignerInfoVerdict::kDoesNotVerify;
    return SignerInfoVerdict::kVerifies;
}

}  // namespace standin::package_file

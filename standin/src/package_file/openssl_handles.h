// RAII handles for the OpenSSL objects the signature check makes.
#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>

namespace standin::package_file::openssl {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* object) const noexcept { Free(object); }
};

inline void FreeBio(BIO* bio) {
    BIO_free_all(bio);
}
inline void FreeCertificates(STACK_OF(X509) * certificates) {
    sk_X509_free(certificates);  // the certificates themselves belong to their owner
}

using Bio = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using Pkcs7 = std::unique_ptr<PKCS7, Deleter<PKCS7, PKCS7_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using CertificateList = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertificates>>;

// Hostile bytes leave OpenSSL's errors on the thread's queue; a check leaves none behind for the
// next caller of the library on that thread.
struct ErrorsCleared {
    ErrorsCleared() = default;
    ErrorsCleared(const ErrorsCleared&) = delete;
    ErrorsCleared& operator=(const ErrorsCleared&) = delete;
    ~ErrorsCleared() { ERR_clear_error(); }
};

}  // namespace standin::package_file::openssl

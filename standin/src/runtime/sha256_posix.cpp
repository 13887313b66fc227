/*
 * Computes SHA-256 over data given in parts, in an OpenSSL context the object owns, and reports a
 * failed OpenSSL call as std::bad_alloc.
 */
#include "runtime/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace standin {

struct Sha256::State {
    EVP_MD_CTX* context;
};

Sha256::Sha256() : state_(new State{EVP_MD_CTX_new()}) {
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so both are freed here; OpenSSL
        // accepts a null context.
        EVP_MD_CTX_free(state_->context);
        delete state_;
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Sha256::Update(const unsigned char* data, std::size_t size) {
    if (EVP_DigestUpdate(state_->context, data, size) != 1) throw std::bad_alloc();
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // Finalising ends the context: no Update or second Finish may follow.
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size())
        throw std::bad_alloc();
    return digest;
}

}  // namespace standin

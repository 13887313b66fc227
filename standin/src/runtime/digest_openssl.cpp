/*
 * Computes SHA-2 digests through OpenSSL's EVP interface: the constructor starts a context, Update
 * feeds it piece by piece and Finish takes the result, with an OpenSSL failure at each step thrown
 * as std::bad_alloc.
 */
#include "runtime/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace standin {
namespace {

const EVP_MD* Algorithm(DigestAlgorithm algorithm) {
    switch (algorithm) {
        case DigestAlgorithm::kSha384:
            return EVP_sha384();
        case DigestAlgorithm::kSha512:
            return EVP_sha512();
        case DigestAlgorithm::kSha256:
            break;
    }
    return EVP_sha256();
}

}  // namespace

struct Digest::State {
    EVP_MD_CTX* context;
    std::size_t size;
};

Digest::Digest(DigestAlgorithm algorithm)
    : state_(new State{EVP_MD_CTX_new(), DigestSize(algorithm)}) {
    if (state_->context == nullptr ||
        EVP_DigestInit_ex(state_->context, Algorithm(algorithm), nullptr) != 1) {
        // The destructor does not run when the constructor throws, so both are released here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(state_->context);
        delete state_;
        throw std::bad_alloc();
    }
}

Digest::~Digest() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Digest::Update(const unsigned char* data, std::size_t size) {
    if (EVP_DigestUpdate(state_->context, data, size) != 1) throw std::bad_alloc();
}

std::vector<unsigned char> Digest::Finish() {
    std::vector<unsigned char> digest(state_->size);
    unsigned int length = 0;
    // The buffer is sized by DigestSize, which must agree with Algorithm's choice; once finalized,
    // the context takes no more data.
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size())
        throw std::bad_alloc();
    return digest;
}

}  // namespace standin

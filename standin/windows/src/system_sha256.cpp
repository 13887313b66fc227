/*
 * Hashes one block of memory in a single pass through a BCrypt provider and hash object, both
 * opened and released within the call, and reports each failure as the same exception.
 */
#include "system_sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <new>

namespace standin {

std::array<unsigned char, 32> SystemSha256(const unsigned char* data, std::size_t size) {
    std::array<unsigned char, 32> digest{};
    BCRYPT_ALG_HANDLE sha256 = nullptr;
    if (BCryptOpenAlgorithmProvider(&sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        throw std::bad_alloc();
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool hashed = BCryptCreateHash(sha256, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    hashed = hashed &&
             BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0) == 0 &&
             BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0) == 0;
    // Both handles are closed before the failure is thrown, since no destructor would close them.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(sha256, 0);
    if (!hashed) throw std::bad_alloc();
    return digest;
}

}  // namespace standin

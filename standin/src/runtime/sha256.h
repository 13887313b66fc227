// SHA-256, -384 and -512 by OpenSSL's libcrypto, on both hosts. Host-neutral, so that code built
// against either SDK can use it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace standin {

enum class DigestAlgorithm { kSha256, kSha384, kSha512 };

constexpr std::size_t DigestSize(DigestAlgorithm algorithm) noexcept {
    return algorithm == DigestAlgorithm::kSha256   ? 32
           : algorithm == DigestAlgorithm::kSha384 ? 48
                                                   : 64;
}

// A digest over data given in parts. Each call throws std::bad_alloc when the host fails it:
// the hosts fail a digest of memory only for want of memory.
class Digest {
public:
    explicit Digest(DigestAlgorithm algorithm);
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    ~Digest();

    void Update(const unsigned char* data, std::size_t size);
    // DigestSize(algorithm) bytes; the digest takes no more data after it.
    std::vector<unsigned char> Finish();

    static std::vector<unsigned char> Of(DigestAlgorithm algorithm, const unsigned char* data,
                                         std::size_t size) {
        Digest digest(algorithm);
        digest.Update(data, size);
        return digest.Finish();
    }

private:
    struct State;
    State* state_;
};

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
public:
    Sha256() : digest_(DigestAlgorithm::kSha256) {}

    void Update(const unsigned char* data, std::size_t size) { digest_.Update(data, size); }
    Sha256Digest Finish() {
        const std::vector<unsigned char> bytes = digest_.Finish();
        Sha256Digest digest{};
        for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = bytes[i];
        return digest;
    }

    static Sha256Digest Of(const unsigned char* data, std::size_t size) {
        Sha256 digest;
        digest.Update(data, size);
        return digest.Finish();
    }

private:
    Digest digest_;
};

}  // namespace standin

// SHA-256 by the host's own hashing: OpenSSL's libcrypto on Linux, the system's BCrypt on
// Windows. Host-neutral, so that code built against either SDK can use it.
#pragma once

#include <array>
#include <cstddef>

namespace standin {

using Sha256Digest = std::array<unsigned char, 32>;

// A digest over data given in parts. Each call throws std::bad_alloc when the host fails it:
// the hosts fail a digest of memory only for want of memory.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    void Update(const unsigned char* data, std::size_t size);
    Sha256Digest Finish();

    static Sha256Digest Of(const unsigned char* data, std::size_t size) {
        Sha256 digest;
        digest.Update(data, size);
        return digest.Finish();
    }

private:
    struct State;
    State* state_;
};

}  // namespace standin

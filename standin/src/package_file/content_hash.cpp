#include "package_file/content_hash.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>

namespace standin::package_file {
namespace {

struct DigestCloser {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<std::string> Sha256Hex(const PackageSource& file) {
    const std::unique_ptr<EVP_MD_CTX, DigestCloser> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        errno = ENOMEM;
        return std::nullopt;
    }
    unsigned char buffer[65536];
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t got = file.ReadAt(offset, buffer, sizeof buffer);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0xF]);
    }
    return hex;
}

}  // namespace standin::package_file

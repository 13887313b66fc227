// Reading the little-endian fields of ZIP records.
#pragma once

#include <cstdint>
#include <cstring>

namespace standin::package_file {

inline std::uint64_t Little(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

inline bool HasSignature(const unsigned char* bytes, const char (&signature)[5]) {
    return std::memcmp(bytes, signature, 4) == 0;
}

}  // namespace standin::package_file

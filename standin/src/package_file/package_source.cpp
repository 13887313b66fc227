#include "package_file/package_source.h"

namespace standin::package_file {

bool PackageSource::ReadExactly(std::uint64_t offset, void* buffer, std::size_t length) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const std::int64_t got = ReadAt(offset, bytes, length);
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace standin::package_file

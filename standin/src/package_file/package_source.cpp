/*
 * Serves reads at offsets from an open package file or from a byte range inside it: a range gets a
 * handle of its own, and ReadAt keeps its reads within bounds and shifts them by its start.
 */
#include "package_file/package_source.h"

#include <algorithm>
#include <utility>

#include "package_file/read_error.h"

namespace standin::package_file {

// The source moved from is left with kNoHandle, so only one destructor closes the handle.
PackageSource::PackageSource(PackageSource&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      start_(other.start_),
      size_(other.size_),
      whole_(other.whole_) {}

std::variant<PackageSource, ReadError> PackageSource::Range(std::uint64_t offset,
                                                            std::uint64_t size,
                                                            const std::string& path) const {
    // Subtracts because offset + size could wrap: with size_ 100, offset 90 and size 20, 20 > 10
    // is refused.
    if (offset > size_ || size > size_ - offset)
        return OpenFailure(kInvalidData, "The package file " + path + " ends before the " +
                                             std::to_string(size) + " bytes at offset " +
                                             std::to_string(offset) + ".");
    const std::intptr_t own = OwnHandle();
    if (own == kNoHandle) return ReadFailure(path);
    return PackageSource(own, start_ + offset, size);
}

std::int64_t PackageSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    if (whole_) return ReadFromHandle(offset, buffer, length);
    if (offset >= size_) return 0;
    // With size_ 100, offset 90 and length 64, this asks for 10 bytes.
    const auto left = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    return ReadFromHandle(start_ + offset, buffer, left);
}

bool PackageSource::ReadExactly(std::uint64_t offset, void* buffer, std::size_t length) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        const std::int64_t got = ReadAt(offset, bytes, length);
        // The end of the file and a failure both give false, perhaps with the buffer partly
        // filled.
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace standin::package_file

/*
 * Opens files for reading and reads them at offsets the caller gives, with ReadExactly repeating
 * ReadAt until the whole range is in.
 */
#include "host_file.h"

#include <string_view>

#include "runtime/trace.h"

namespace standin::package_file {

HostFile HostFile::OpenForReading(const std::string& path) {
    const std::u16string wide = Utf16(path);
    return HostFile(CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
}

std::int64_t HostFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t size) const {
    OVERLAPPED at{};
    // The 64-bit offset is split in two: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (ReadFile(handle_, buffer, size, &got, &at)) return got;
    // A read starting at or past the end fails with this code; it becomes 0, leaving -1 for real
    // errors.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool HostFile::ReadExactly(std::uint64_t offset, void* buffer, std::uint32_t size) const {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const std::int64_t got = ReadAt(offset, bytes, size);
        // Without the stop at 0, a range reaching past the end would loop forever.
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint32_t>(got);
    }
    return true;
}

}  // namespace standin::package_file

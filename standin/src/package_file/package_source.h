// A package file as its host opened it: a regular file only, or a range of bytes in one (a
// payload stored in a bundle), read at offsets, and handed to libzip as a source of its own. Each
// host opens it its own way (package_source_posix.cpp, and the Windows glue), with the platform's
// codes and texts for what cannot be opened; the archive, its structure and its hash are read from
// here the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "package_file/package_file.h"

typedef struct zip_source zip_source_t;
typedef struct zip_error zip_error_t;

namespace standin::package_file {

class PackageSource {
public:
    // The file at `path`, opened for reading without blocking on anything but a file on disk;
    // a directory, pipe, device or socket is refused before anything is read from it.
    static std::variant<PackageSource, ReadError> Open(const std::string& path);

    PackageSource(PackageSource&& other) noexcept;
    PackageSource(const PackageSource&) = delete;
    PackageSource& operator=(const PackageSource&) = delete;
    PackageSource& operator=(PackageSource&&) = delete;
    ~PackageSource();

    // The bytes [offset, offset + size) of this file as a package file of their own, read in
    // place through a handle of their own; their offsets count from `offset`. `path` names the
    // file in a failure.
    std::variant<PackageSource, ReadError> Range(std::uint64_t offset, std::uint64_t size,
                                                 const std::string& path) const;

    std::uint64_t Size() const noexcept { return size_; }
    // Up to `length` bytes at `offset`: the count read, 0 at the end, -1 when reading failed.
    std::int64_t ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;
    // Exactly `length` bytes at `offset`; false on a short read or a failure.
    bool ReadExactly(std::uint64_t offset, void* buffer, std::size_t length) const;
    // A libzip source over the same file, with its own file position; null (and `error` set)
    // when it cannot be made. The source owns what it holds; it is freed with the archive.
    zip_source_t* ZipSource(zip_error_t* error) const;
    // Why the last read failed, in the words opening the file uses.
    ReadError ReadFailure(const std::string& path) const;

private:
    PackageSource(std::intptr_t handle, std::uint64_t size) noexcept
        : handle_(handle), size_(size) {}
    PackageSource(std::intptr_t handle, std::uint64_t start, std::uint64_t size) noexcept
        : handle_(handle), start_(start), size_(size), whole_(false) {}

    // The host's: another handle to the same file, or kNoHandle (the reason left where
    // ReadFailure finds it).
    std::intptr_t OwnHandle() const;
    // The host's: up to `length` bytes at `position` in the file, as ReadAt.
    std::int64_t ReadFromHandle(std::uint64_t position, void* buffer, std::size_t length) const;

    // Both hosts' invalid value: -1 as a descriptor, INVALID_HANDLE_VALUE as a handle.
    static constexpr std::intptr_t kNoHandle = -1;

    std::intptr_t handle_;     // the host's: a file descriptor, or a file handle
    std::uint64_t start_ = 0;  // of a range, in the file
    std::uint64_t size_;
    bool whole_ = true;  // the whole file: read to its end, however it has grown
};

}  // namespace standin::package_file

// The package file on POSIX hosts: a file descriptor, opened without blocking, errno as the
// platform's codes and texts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "package_file/package_source.h"
#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

// Follows symbolic links, as stat does; a path that cannot be examined counts as no directory.
bool IsDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

ReadError OpenErrno(const std::string& path, int error) {
    constexpr std::string_view kPathText = "The system cannot find the path specified.";
    switch (error) {
        case ENOENT: {
            std::filesystem::path directory = std::filesystem::path(path).parent_path();
            // A bare name such as a.msix has an empty parent, which stat would reject, so the
            // current directory is examined instead.
            if (directory.empty()) directory = ".";
            // ENOENT covers a missing file and a missing directory alike; when the parent exists,
            // the file is taken to be what is missing.
            if (IsDirectory(directory))
                return OpeningFailed(path, kFileNotFound,
                                     "The system cannot find the file specified.");
            return OpeningFailed(path, kPathNotFound, kPathText);
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return OpeningFailed(path, kPathNotFound, kPathText);
        case EACCES:
        case EPERM:
            return OpeningFailed(path, kAccessDenied, "Access is denied.");
        default:
            return OpeningFailed(path, kInvalidData, std::strerror(error));
    }
}

}  // namespace

std::variant<PackageSource, ReadError> PackageSource::Open(const std::string& path) {
    // Without blocking: opening a FIFO that no one writes to, or a device, must not wait. Only
    // a regular file is read, and its reads do not depend on the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Saved first, since the stat below may overwrite errno.
        const int error = errno;
        struct stat status {};
        if (error == ENXIO && ::stat(path.c_str(), &status) == 0)  // a socket, say
            return NotARegularFile(path, KindOfFile(status.st_mode));
        return OpenErrno(path, error);
    }
    // Owns the descriptor from here, so the failing returns below close it; the size is filled in
    // once fstat has shown a regular file.
    PackageSource file(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return OpenErrno(path, errno);
    if (!S_ISREG(status.st_mode)) return NotARegularFile(path, KindOfFile(status.st_mode));
    file.size_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}

PackageSource::~PackageSource() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::intptr_t PackageSource::OwnHandle() const {
    // A failure gives -1, which equals kNoHandle, with errno left for ReadFailure.
    return ::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0);
}

std::int64_t PackageSource::ReadFromHandle(std::uint64_t position, void* buffer,
                                           std::size_t length) const {
    for (;;) {
        // pread takes the position with each call and leaves the descriptor's own offset alone.
        const ssize_t got =
            ::pread(static_cast<int>(handle_), buffer, length, static_cast<off_t>(position));
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

zip_source_t* PackageSource::ZipSource(zip_error_t* error) const {
    const int fd = static_cast<int>(OwnHandle());
    if (fd < 0) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    // Until fdopen succeeds the descriptor is still this function's to close, once errno has been
    // recorded.
    if (stream == nullptr) {
        zip_error_set(error, ZIP_ER_OPEN, errno);
        ::close(fd);
        return nullptr;
    }
    // A length of -1 makes libzip read to the end of the file; a range passes its exact size.
    zip_source_t* source = zip_source_filep_create(
        stream, start_, whole_ ? -1 : static_cast<zip_int64_t>(size_), error);
    // libzip takes over the stream only on success; fclose also closes the descriptor beneath it.
    if (source == nullptr) std::fclose(stream);
    return source;
}

ReadError PackageSource::ReadFailure(const std::string& path) const {
    return OpenErrno(path, errno);
}

}  // namespace standin::package_file

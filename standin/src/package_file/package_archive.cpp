#include "package_file/package_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "package_file/content_hash.h"
#include "package_file/read_error.h"
#include "package_file/zip_structure.h"

namespace standin::package_file {
namespace {

constexpr char kManifestName[] = "AppxManifest.xml";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct ArchiveCloser {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

bool IsDirectory(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

ReadError OpeningFailed(const std::string& path, HRESULT code, std::string_view reason) {
    return OpenFailure(
        code, "Opening file from location: " + path + " failed with error: " + std::string(reason));
}

const char* KindOfFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// A directory, pipe, device or socket: refused before anything is read from it.
ReadError NotARegularFile(const std::string& path, mode_t mode) {
    return OpeningFailed(
        path, kAccessDenied,
        std::string("Access is denied. It is ") + KindOfFile(mode) + ", not a package file.");
}

ReadError NoPackageArchive(const std::string& path, const std::string& reason) {
    return OpenFailure(kInvalidData, "The package file " + path +
                                         " is not a valid package archive: " + reason + ".");
}

ReadError OpenErrno(const std::string& path, int error) {
    constexpr std::string_view kPathText = "The system cannot find the path specified.";
    switch (error) {
        case ENOENT: {
            std::filesystem::path directory = std::filesystem::path(path).parent_path();
            if (directory.empty()) directory = ".";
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

// Index of the one root entry named AppxManifest.xml (compared without regard to case, as
// the platform's file names are); several such entries make the package ambiguous.
std::variant<zip_uint64_t, ReadError> FindManifest(zip_t* archive, const std::string& path) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::optional<zip_uint64_t> found;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (name == nullptr || ::strcasecmp(name, kManifestName) != 0) continue;
        if (found)
            return OpenFailure(kInvalidData, "The package file " + path + " has more than one " +
                                                 kManifestName + ".");
        found = index;
    }
    if (!found)
        return OpenFailure(kFileNotFound, "The package file " + path + " has no " + kManifestName +
                                              " at its root.");
    return *found;
}

ReadError ManifestTooLarge(const std::string& path) {
    return InvalidPackage(std::string(kManifestName) + " in " + path +
                          " is larger than the limit of " + std::to_string(kMaxManifestBytes) +
                          " bytes.");
}

// Reads the entry, stopping one byte past the limit: the sizes in the archive's headers
// are claims of the file's author and are not what bounds the read.
std::variant<std::string, ReadError> ReadManifest(zip_t* archive, zip_uint64_t index,
                                                  const std::string& path) {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, index, 0, &status) == 0 && (status.valid & ZIP_STAT_SIZE) != 0 &&
        status.size > kMaxManifestBytes)
        return ManifestTooLarge(path);

    const Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return OpenFailure(kInvalidData,
                           "Opening " + std::string(kManifestName) + " in " + path +
                               " failed with error: " + zip_error_strerror(zip_get_error(archive)));
    std::string manifest;
    char buffer[16384];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0)
            return OpenFailure(
                kInvalidData,
                "Reading " + std::string(kManifestName) + " in " + path +
                    " failed with error: " + zip_error_strerror(zip_file_get_error(entry.get())));
        if (got == 0) break;
        if (manifest.size() + static_cast<std::uint64_t>(got) > kMaxManifestBytes)
            return ManifestTooLarge(path);
        manifest.append(buffer, static_cast<std::size_t>(got));
    }
    return manifest;
}

}  // namespace

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path) {
    // Without blocking: opening a FIFO that no one writes to, or a device, must not wait. Only
    // a regular file is read, and its reads do not depend on the flag.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        struct stat status {};
        if (errno == ENXIO && ::stat(path.c_str(), &status) == 0)  // a socket, say
            return NotARegularFile(path, status.st_mode);
        return OpenErrno(path, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return OpenErrno(path, errno);
    if (!S_ISREG(status.st_mode)) return NotARegularFile(path, status.st_mode);

    // The structure first, from the file's end: a file that is no archive, or claims too many
    // entries, is refused before the rest of it is read or held.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const auto structure = CheckZipStructure(file.get(), size);
    if (const auto* reason = std::get_if<std::string>(&structure))
        return NoPackageArchive(path, *reason);

    int zipError = 0;
    FileDescriptor forArchive(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    if (forArchive.get() < 0) return OpenErrno(path, errno);
    Archive archive(zip_fdopen(forArchive.get(), 0, &zipError));
    if (!archive) return NoPackageArchive(path, ZipErrorText(zipError));
    forArchive.release();  // the archive owns that descriptor now

    auto index = FindManifest(archive.get(), path);
    if (auto* error = std::get_if<ReadError>(&index)) return std::move(*error);
    auto manifest = ReadManifest(archive.get(), std::get<zip_uint64_t>(index), path);
    if (auto* error = std::get_if<ReadError>(&manifest)) return std::move(*error);

    // Last, as it reads every byte: only a package whose manifest could be read is hashed.
    auto hash = Sha256Hex(file.get());
    if (!hash) return OpenErrno(path, errno);
    return PackageArchive{std::move(std::get<std::string>(manifest)), std::move(*hash)};
}

}  // namespace standin::package_file

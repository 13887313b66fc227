// The archive side of a package file on Windows: the file opened through the platform, its
// ZIP directory read and checked before anything is hashed, AppxManifest.xml inflated with
// zlib within the size limit, the bytes hashed with BCrypt. Refusals and codes as on the
// stand-in's other hosts.
#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>

#include "content_hash_bcrypt.h"
#include "host_file.h"
#include "package_file/package_archive.h"
#include "package_file/read_error.h"
#include "zip_directory.h"

namespace standin::package_file {
namespace {

constexpr char kManifestName[] = "AppxManifest.xml";
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// A mask for one bit of the entry's flags; the other bits do not matter to ReadManifest.
constexpr std::uint16_t kEncryptedFlag = 1;

ReadError OpeningFailed(const std::string& path, HRESULT code, std::string_view reason) {
    return OpenFailure(
        code, "Opening file from location: " + path + " failed with error: " + std::string(reason));
}

// Shares its code with a real denial of access; only the text tells the two apart.
ReadError NotARegularFile(const std::string& path, const char* kind) {
    return OpeningFailed(path, kAccessDenied,
                         std::string("Access is denied. It is ") + kind + ", not a package file.");
}

// Folds the system's many codes into four results. The error has to be fetched straight after the
// failing call, before another call can replace it. A code without a case keeps its number in the
// text: 21 gives "system error 21" under kInvalidData.
ReadError OpenError(const std::string& path, DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return OpeningFailed(path, kFileNotFound, "The system cannot find the file specified.");
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
            return OpeningFailed(path, kPathNotFound, "The system cannot find the path specified.");
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpeningFailed(path, kAccessDenied, "Access is denied.");
        default:
            return OpeningFailed(path, kInvalidData, "system error " + std::to_string(error));
    }
}

// Folds only A to Z, so the result does not depend on a locale and other bytes must match exactly.
// "appxmanifest.XML" equals the manifest's name; 'A' is 65 and becomes 97, 'a'.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Adds the closing period itself, so a reason is passed without one.
ReadError NoArchive(const std::string& path, const std::string& reason) {
    return OpenFailure(kInvalidData, "The package file " + path +
                                         " is not a valid package archive: " + reason + ".");
}

// The one root entry named AppxManifest.xml (compared without regard to case, as the
// platform's file names are); several such entries make the package ambiguous.
std::variant<const ZipEntry*, ReadError> FindManifest(const ZipDirectory& directory,
                                                      const std::string& path) {
    // The result points into directory.entries, so the directory must outlive it and stay
    // unchanged.
    const ZipEntry* found = nullptr;
    for (const ZipEntry& entry : directory.entries) {
        // The whole entry name is compared, so "sub/AppxManifest.xml" does not count. The walk
        // goes on after a match because a second one is an error.
        if (!EqualIgnoringAsciiCase(entry.name, kManifestName)) continue;
        if (found != nullptr)
            return OpenFailure(kInvalidData, "The package file " + path + " has more than one " +
                                                 kManifestName + ".");
        found = &entry;
    }
    if (found == nullptr)
        return OpenFailure(kFileNotFound, "The package file " + path + " has no " + kManifestName +
                                              " at its root.");
    return found;
}

ReadError ManifestTooLarge(const std::string& path) {
    return InvalidPackage(std::string(kManifestName) + " in " + path +
                          " is larger than the limit of " + std::to_string(kMaxManifestBytes) +
                          " bytes.");
}

ReadError OpeningManifestFailed(const std::string& path, const std::string& reason) {
    return OpenFailure(kInvalidData, "Opening " + std::string(kManifestName) + " in " + path +
                                         " failed with error: " + reason);
}

ReadError ReadingManifestFailed(const std::string& path, const std::string& reason) {
    return OpenFailure(kInvalidData, "Reading " + std::string(kManifestName) + " in " + path +
                                         " failed with error: " + reason);
}

// Holds zlib's state for one raw deflate stream. It must stay where it was built, since zlib's
// state points back to its z_stream; that is why copying is off and ReadManifest builds it in
// place with emplace.
class Inflater {
public:
    Inflater() {
        // Negative window bits mean raw deflate without zlib's header and checksum, which is how
        // ZIP stores its data. The CRC is therefore compared separately in ReadManifest.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream_); }
    z_stream& stream() noexcept { return stream_; }

private:
    // Zeroed because inflateInit2 reads the allocator and input fields; null allocators select
    // zlib's own.
    z_stream stream_{};
};

// The entry's bytes, stopping one byte past the limit: the sizes in the archive's headers are
// claims of the file's author and are not what bounds the read.
std::variant<std::string, ReadError> ReadManifest(const HostFile& file,
                                                  const ZipDirectory& directory,
                                                  const ZipEntry& entry, const std::string& path) {
    // A cheap early refusal on the claimed size. The checks before each append are what hold when
    // the claim is too small.
    if (entry.uncompressedSize > kMaxManifestBytes) return ManifestTooLarge(path);
    if ((entry.flags & kEncryptedFlag) != 0)
        return OpeningManifestFailed(path, "Encryption method not supported");
    if (entry.method != kStored && entry.method != kDeflated)
        return OpeningManifestFailed(path, "Compression method not supported");
    auto data = EntryDataOffset(file, directory, entry);
    if (auto* error = std::get_if<ZipStructureError>(&data))
        return OpeningManifestFailed(path, error->reason);
    std::uint64_t offset = std::get<std::uint64_t>(data);
    std::uint64_t remaining = entry.compressedSize;

    std::string manifest;
    std::optional<Inflater> inflater;
    if (entry.method == kDeflated) inflater.emplace();
    // Stored data has no end marker and is complete when remaining reaches zero. Deflated data is
    // complete only when zlib reports the end of the stream.
    bool ended = entry.method == kStored;
    unsigned char input[16384];
    char output[16384];
    // The second condition lets a deflated entry in once more after its bytes run out, so that a
    // cut-off stream ends in the "Premature end of file" refusal below. An empty stored entry
    // skips the loop.
    while (remaining > 0 || (inflater && !ended)) {
        // The minimum is taken in 64 bits before narrowing, so a huge claimed size cannot wrap. An
        // entry of 40000 bytes is read as 16384, 16384 and 7232.
        const auto chunk =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, sizeof input));
        if (chunk == 0) return ReadingManifestFailed(path, "Premature end of file");
        if (!file.ReadExactly(offset, input, chunk))
            return ReadingManifestFailed(path, "Read error");
        offset += chunk;
        remaining -= chunk;
        if (!inflater) {
            // Checked before the append, here and for inflated output, so manifest never grows
            // past the limit.
            if (manifest.size() + chunk > kMaxManifestBytes) return ManifestTooLarge(path);
            manifest.append(reinterpret_cast<const char*>(input), chunk);
            continue;
        }
        z_stream& stream = inflater->stream();
        stream.next_in = input;
        stream.avail_in = chunk;
        // One input chunk can inflate to far more than one output buffer, so this drains it piece
        // by piece and applies the limit to each piece.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output);
            stream.avail_out = sizeof output;
            const int result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible, as when the last call filled
            // the output exactly and nothing was pending. zlib may leave msg null, hence the
            // fallback text.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return ReadingManifestFailed(
                    path, std::string("Zlib error: ") +
                              (stream.msg != nullptr ? stream.msg : "data error"));
            // With 384 bytes of the 16384 still free, 16000 were produced.
            const std::size_t produced = sizeof output - stream.avail_out;
            if (manifest.size() + produced > kMaxManifestBytes) return ManifestTooLarge(path);
            manifest.append(output, produced);
            ended = result == Z_STREAM_END;
            if (result == Z_BUF_ERROR) break;  // no progress: it wants more input
            // A full output buffer may leave output pending in the inflater.
        } while (!ended && (stream.avail_in > 0 || stream.avail_out == 0));
        if (ended) break;  // what follows the deflate stream is not the manifest's
    }
    const auto crc = static_cast<std::uint32_t>(
        crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(manifest.data()),
              static_cast<uInt>(manifest.size())));
    // Now the header's claims are held against the real bytes, length first and then CRC. An empty
    // manifest passes with size 0 and CRC 0.
    if (manifest.size() != entry.uncompressedSize)
        return ReadingManifestFailed(path, "Zip archive inconsistent");
    if (crc != entry.crc32) return ReadingManifestFailed(path, "CRC error");
    return manifest;
}

}  // namespace

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path) {
    const HostFile file = HostFile::OpenForReading(path);
    if (!file.valid()) return OpenError(path, GetLastError());

    // Devices, pipes and consoles open like files: only a file on disk is a package. The
    // refusal names what it is, in the words of the other hosts.
    BY_HANDLE_FILE_INFORMATION information{};
    // The type is asked first, since the file information below is meant for files on disk. A
    // directory's handle also reports the disk type, so it needs the attribute check that follows.
    const DWORD type = GetFileType(file.get());
    if (type != FILE_TYPE_DISK)
        return NotARegularFile(path, type == FILE_TYPE_CHAR   ? "a character device"
                                     : type == FILE_TYPE_PIPE ? "a named pipe (FIFO)"
                                                              : "a special file");
    if (!GetFileInformationByHandle(file.get(), &information))
        return OpenError(path, GetLastError());
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return NotARegularFile(path, "a directory");
    // The cast comes before the shift because a DWORD has only 32 bits. High 1 and low 5 give
    // 4294967301.
    const std::uint64_t size =
        static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;

    auto directory = ReadZipDirectory(file, size);
    if (auto* error = std::get_if<ZipStructureError>(&directory))
        return NoArchive(path, error->reason);
    // A reference into the variant, not a copy: the entry found next points into it, so directory
    // has to stay alive until ReadManifest is done.
    const ZipDirectory& zip = std::get<ZipDirectory>(directory);
    auto entry = FindManifest(zip, path);
    if (auto* error = std::get_if<ReadError>(&entry)) return std::move(*error);
    auto manifest = ReadManifest(file, zip, *std::get<const ZipEntry*>(entry), path);
    if (auto* error = std::get_if<ReadError>(&manifest)) return std::move(*error);

    // Last, so a package refused above costs no hashing. It reads through the handle already open,
    // so the path is not looked up a second time.
    auto hash = Sha256Hex(file);
    if (!hash) return OpenError(path, GetLastError());
    return PackageArchive{std::move(std::get<std::string>(manifest)), std::move(*hash)};
}

}  // namespace standin::package_file

#include "package_file/package_archive.h"

#include <zip.h>

#include <memory>
#include <optional>
#include <utility>

#include "package_file/content_hash.h"
#include "package_file/package_source.h"
#include "package_file/read_error.h"
#include "package_file/zip_directory.h"
#include "package_file/zip_structure.h"

namespace standin::package_file {
namespace {

constexpr char kManifestName[] = "AppxManifest.xml";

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

ReadError NoPackageArchive(const std::string& path, const std::string& reason) {
    return OpenFailure(kInvalidData, "The package file " + path +
                                         " is not a valid package archive: " + reason + ".");
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Index of the one root entry named AppxManifest.xml (compared without regard to case, as
// the platform's file names are); several such entries make the package ambiguous.
std::variant<zip_uint64_t, ReadError> FindManifest(zip_t* archive, const std::string& path) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::optional<zip_uint64_t> found;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        if (name == nullptr || !EqualIgnoringAsciiCase(name, kManifestName)) continue;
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

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path,
                                                           const TrustList& trust) {
    auto opened = PackageSource::Open(path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    const PackageSource& file = std::get<PackageSource>(opened);

    // The structure first, from the file's end: a file that is no archive, or claims too many
    // entries, is refused before the rest of it is read or held.
    const auto structure = CheckZipStructure(file);
    if (const auto* reason = std::get_if<std::string>(&structure))
        return NoPackageArchive(path, *reason);
    const auto directory = ReadZipDirectory(file, std::get<ZipStructure>(structure));
    if (const auto* reason = std::get_if<std::string>(&directory))
        return NoPackageArchive(path, *reason);

    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = file.ZipSource(&zipError);
    Archive archive(source != nullptr ? zip_open_from_source(source, 0, &zipError) : nullptr);
    if (!archive) {
        if (source != nullptr) zip_source_free(source);
        // The archive's own reason, without the system's detail that may come with it.
        const int code = zip_error_code_zip(&zipError);
        zip_error_fini(&zipError);
        return NoPackageArchive(path, ZipErrorText(code));
    }
    zip_error_fini(&zipError);  // the archive owns the source now

    auto index = FindManifest(archive.get(), path);
    if (auto* error = std::get_if<ReadError>(&index)) return std::move(*error);
    auto manifest = ReadManifest(archive.get(), std::get<zip_uint64_t>(index), path);
    if (auto* error = std::get_if<ReadError>(&manifest)) return std::move(*error);
#ifdef KELVO_STANDIN_WITHOUT_SIGNATURES
    // A Windows build without OpenSSL for mingw yet: packages are read as unsigned.
    static_cast<void>(trust);
    std::variant<SignatureCheck, ReadError> signature = SignatureCheck{};
#else
    auto signature = CheckSignature(archive.get(), file, std::get<ZipDirectory>(directory), trust);
    if (auto* error = std::get_if<ReadError>(&signature)) return std::move(*error);
#endif

    // Last, as it reads every byte: only a package whose manifest could be read is hashed.
    auto hash = Sha256Hex(file);
    if (!hash) return file.ReadFailure(path);
    return PackageArchive{std::move(std::get<std::string>(manifest)), std::move(*hash),
                          std::move(std::get<SignatureCheck>(signature))};
}

}  // namespace standin::package_file

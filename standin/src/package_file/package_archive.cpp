/*
 * Opens a package file, checks its records against each other and gathers its footprint documents
 * in a PackageArchive. OpenPackage does the shared part: it reads structure and directory from the
 * file itself, has libzip open the same file and agree on the entries, then checks content types
 * and block map. ReadPackageArchive goes on to the signature, the manifest and the hash of the
 * whole file. CheckPackageBlocks instead reads the blocks of every file in the block map, and its
 * overload with a path first compares the file with a hash taken earlier. The first failing step
 * returns its ReadError, and later steps build on what earlier ones established, so their order
 * matters.
 */
#include "package_file/package_archive.h"

#include <zip.h>

#include <memory>
#include <utility>

#include "package_file/block_reader.h"
#include "package_file/content_hash.h"
#include "package_file/content_types.h"
#include "package_file/package_source.h"
#include "package_file/read_error.h"
#include "package_file/zip_structure.h"

namespace standin::package_file {
namespace {

struct ArchiveCloser {
    // Closes without writing anything back, which is what an archive opened only for reading
    // needs.
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

// A package file whose footprint holds, opened for reading its entries.
struct OpenedPackage {
    // Members are destroyed in reverse order, so the archive is discarded while the file object it
    // was opened from still exists. Keep `file` declared before `archive`.
    PackageSource file;
    Archive archive;
    PackageArchive contents;
};

// Turns a problem's reason into a message: "the directory is cut" becomes "The directory is cut."
// Only a first letter a to z is changed; an empty reason gives just the period.
std::string Sentence(std::string reason) {
    if (!reason.empty() && reason[0] >= 'a' && reason[0] <= 'z')
        reason[0] = static_cast<char>(reason[0] - ('a' - 'A'));
    return reason + ".";
}

// libzip's refusal of an archive that passed the structure checks, in the platform's codes and
// without libzip's wording.
ReadError ArchiveRefused(const std::string& path, const PackageSource& file, int code) {
    switch (code) {
        case ZIP_ER_MEMORY:
            return ArchiveFailure(path, kOutOfMemory, "There is not enough memory to read it.");
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_OPEN:
            // Failures to read, seek or open come from the file and not from its contents, so the
            // file words the error.
            return file.ReadFailure(path);
        case ZIP_ER_NOZIP:
            return ArchiveFailure(path, kZipMissingEndOfCentralDirectory,
                                  "It has no end of central directory.");
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
            return ArchiveFailure(path, kZipUnsupportedArchive,
                                  "It uses a feature of ZIP archives that packages do not.");
        default:
            // The remaining codes are all reported as corruption, so a libzip code not listed
            // above still gives a definite error.
            return ArchiveFailure(path, kZipCorruptedArchive, "Its records contradict each other.");
    }
}

ReadError ManifestTooLarge(const std::string& path) {
    return InvalidPackage(std::string(kManifestName) + " in " + path +
                          " is larger than the limit of " + std::to_string(kMaxManifestBytes) +
                          " bytes.");
}

// A footprint document, read whole up to `limit` bytes: the sizes in the archive's headers are
// claims of the file's author and are not what bounds the read.
std::variant<std::string, ReadError> ReadPart(zip_t* archive, const ZipDirectory& directory,
                                              std::size_t index, HRESULT tooLarge,
                                              const std::string& path) {
    // The same index is used for the directory and for libzip, which is right only after
    // OpenPackage has compared the two lists name by name.
    const std::string& name = directory.entries[index].name;
    const ReadError large =
        FootprintFailure(tooLarge, name + " is larger than the limit of " +
                                       std::to_string(kMaxFootprintPartBytes) + " bytes.");
    // A claimed size over the limit is refused at once, without inflating anything. A smaller
    // claim proves nothing, so the loop below counts the real bytes too.
    if (directory.entries[index].uncompressedSize > kMaxFootprintPartBytes) return large;
    const Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return ArchiveFailure(path, kZipCorruptedArchive,
                              "Its entry " + name + " cannot be opened.");
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) {
            // The code has to be taken from the entry's own error. Damaged compressed data is kept
            // apart from the other failures because it has its own platform code.
            const int code = zip_error_code_zip(zip_file_get_error(entry.get()));
            return code == ZIP_ER_COMPRESSED_DATA
                       ? ArchiveFailure(path, kZipDecompressionFailed,
                                        "Its entry " + name + " cannot be inflated.")
                       : ArchiveFailure(path, kZipCorruptedArchive,
                                        "Its entry " + name + " fails its checksum or size.");
        }
        if (got == 0) break;
        // Tested before appending, so `bytes` does not grow past the limit; a part of exactly the
        // limit still passes.
        if (bytes.size() + static_cast<std::uint64_t>(got) > kMaxFootprintPartBytes) return large;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// The checks in the platform's order: the archive, the required parts, the content types, the
// block map against the directory, then the manifest.
std::variant<OpenedPackage, ReadError> OpenPackage(PackageSource opened, const std::string& path,
                                                   ArchiveKind kind = ArchiveKind::kPackage) {
    OpenedPackage package{std::move(opened), nullptr, {}};
    package.contents.kind = kind;
    // These refer to the members of `package`, not to the parameter `opened`, which has been moved
    // from by now.
    const PackageSource& file = package.file;
    PackageArchive& contents = package.contents;

    // The structure first, from the file's end: a file that is no archive, or claims too many
    // entries, is refused before the rest of it is read or held.
    const auto structure = CheckZipStructure(file);
    if (const auto* problem = std::get_if<ZipProblem>(&structure))
        return ArchiveFailure(path, problem->code, Sentence(problem->reason));
    auto directory = ReadZipDirectory(file, std::get<ZipStructure>(structure));
    if (const auto* problem = std::get_if<ZipProblem>(&directory))
        return ArchiveFailure(path, problem->code, Sentence(problem->reason));
    // Moved into the result before `entries` is bound to it, so the reference stays good for the
    // rest of the function.
    contents.directory = std::move(std::get<ZipDirectory>(directory));
    const ZipDirectory& entries = contents.directory;

    auto parts = CheckFootprint(entries, path, kind);
    if (auto* error = std::get_if<ReadError>(&parts)) return std::move(*error);
    // Holds the places of the footprint parts in the directory. The content types part is optional
    // here and is tested only after the archive has opened, which decides the error reported when
    // both are wrong.
    contents.parts = std::get<FootprintParts>(parts);

    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = file.ZipSource(&zipError);
    package.archive.reset(source != nullptr ? zip_open_from_source(source, 0, &zipError) : nullptr);
    // The code must be copied out before zip_error_fini releases the error object.
    const int openCode = zip_error_code_zip(&zipError);
    zip_error_fini(&zipError);
    if (!package.archive) {
        // libzip takes over the source only when the open succeeds. After a failure it still
        // belongs to this function and would leak without this call; after a success freeing it
        // here would be wrong.
        if (source != nullptr) zip_source_free(source);
        return ArchiveRefused(path, file, openCode);
    }
    // The entries are addressed by their place in the directory read above: libzip's must agree.
    if (zip_get_num_entries(package.archive.get(), 0) !=
        static_cast<zip_int64_t>(entries.entries.size()))
        return ArchiveFailure(path, kZipInconsistentDirectory, "Its entries cannot be told apart.");
    for (std::size_t i = 0; i < entries.entries.size(); ++i) {
        // Asks for the name's raw bytes, without conversion to another encoding, so that it can be
        // compared with the directory's own bytes. Equal counts are not enough: the same names in
        // another order would make an index open the wrong entry.
        const char* name = zip_get_name(package.archive.get(), i, ZIP_FL_ENC_RAW);
        if (name == nullptr || entries.entries[i].name != name)
            return ArchiveFailure(path, kZipInconsistentDirectory,
                                  "Its entries cannot be told apart.");
    }

    if (!contents.parts.contentTypes)
        return FootprintFailure(kMissingContentTypes, "The package has no [Content_Types].xml.");
    auto contentTypes = ReadPart(package.archive.get(), entries, *contents.parts.contentTypes,
                                 kInvalidContentTypeXml, path);
    if (auto* error = std::get_if<ReadError>(&contentTypes)) return std::move(*error);
    contents.contentTypesBytes = std::move(std::get<std::string>(contentTypes));
    // Here a value means failure, unlike the variants around it: an empty optional lets the checks
    // go on.
    if (auto error = CheckContentTypes(contents.contentTypesBytes, entries))
        return std::move(*error);

    auto blockMapBytes =
        ReadPart(package.archive.get(), entries, contents.parts.blockMap, kInvalidBlockMap, path);
    if (auto* error = std::get_if<ReadError>(&blockMapBytes)) return std::move(*error);
    contents.blockMapBytes = std::move(std::get<std::string>(blockMapBytes));
    auto blockMap = ParseBlockMap(contents.blockMapBytes);
    if (auto* error = std::get_if<ReadError>(&blockMap)) return std::move(*error);
    contents.blockMap = std::move(std::get<BlockMap>(blockMap));
    // Only after this check may the block map's sizes and entry numbers be used to read from the
    // archive.
    if (auto error = CheckBlockMap(contents.blockMap, entries, kind)) return std::move(*error);
    return package;
}

// Finds the manifest by its place in the directory and not by name. The reference points into
// `contents`, so the block map must not be changed while it is in use.
const BlockMapFile& ManifestFile(const PackageArchive& contents) {
    for (const BlockMapFile& file : contents.blockMap.files)
        if (file.entry == contents.parts.manifest) return file;
    return contents.blockMap.files.front();  // unreached: the block map lists the manifest
}

}  // namespace

std::variant<PackageArchive, ReadError> ReadPackageArchive(const std::string& path,
                                                           const TrustList& trust) {
    auto opened = PackageSource::Open(path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    return ReadPackageArchive(std::move(std::get<PackageSource>(opened)), path, trust);
}

std::variant<PackageArchive, ReadError> ReadPackageArchive(PackageSource file,
                                                           const std::string& path,
                                                           const TrustList& trust,
                                                           ArchiveKind kind) {
    // The opened package stays in this local variable until the end, as the signature check and
    // the block reads still need its archive and file.
    auto opened = OpenPackage(std::move(file), path, kind);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    OpenedPackage& package = std::get<OpenedPackage>(opened);
    PackageArchive& contents = package.contents;

    // The signature after the footprint, before the manifest is read.
    auto signature = CheckSignature(package.archive.get(), package.file, contents, trust);
    if (auto* error = std::get_if<ReadError>(&signature)) return std::move(*error);
    contents.signature = std::move(std::get<SignatureCheck>(signature));

    // The block map gave the manifest's size and the directory agrees; its blocks bound the read.
    const BlockMapFile& manifest = ManifestFile(contents);
    // Tested before any block is read, so an oversized manifest costs no memory.
    if (manifest.size > kMaxManifestBytes) return ManifestTooLarge(path);
    // The bytes go straight into the result's `manifest`, each block read with the block map's
    // hash method at hand. A problem here is a footprint failure, while the same problem in a
    // payload file is reported by CheckPackageBlocks as a payload failure.
    if (auto problem = ReadBlocks(package.archive.get(), manifest, contents.blockMap.hashMethod,
                                  &contents.manifest))
        return FootprintFailure(problem->code, problem->detail);

    // Last, as it reads every byte: only a package whose manifest could be read is hashed.
    auto hash = Sha256Hex(package.file);
    if (!hash) return package.file.ReadFailure(path);
    contents.contentHash = std::move(*hash);
    // `contents` is a reference, so without the move the whole archive description would be
    // copied. The file and the libzip archive are closed on return; the result carries only data.
    return std::move(contents);
}

std::optional<ReadError> CheckUnchanged(const PackageSource& file, const std::string& path,
                                        const std::string& contentHash, ArchiveKind kind) {
    // The blocks checked must be those of the file that was read: a file replaced in between
    // would have its blocks checked while the other file's identity is staged.
    auto hash = Sha256Hex(file);
    // A file that cannot be read is told apart from one that has changed: the first gives the read
    // failure, the second the corrupt content error below.
    if (!hash) return file.ReadFailure(path);
    // The hash covers the whole file, so a difference outside the entries counts as a change too.
    // `kind` only selects the wording.
    if (*hash != contentHash)
        return PayloadFailure(
            kCorruptContent,
            std::string(kind == ArchiveKind::kBundle ? "The bundle file " : "The package file ") +
                path + " changed after it was opened.");
    return std::nullopt;
}

std::optional<ReadError> CheckPackageBlocks(PackageSource file, const std::string& path) {
    // Runs the footprint checks again, because the block map used below must come from this same
    // opened file.
    auto opened = OpenPackage(std::move(file), path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    OpenedPackage& package = std::get<OpenedPackage>(opened);
    // Covers every file the block map lists and ends at the first bad one. The null destination
    // means that the contents are not kept, so a large payload is not gathered in memory.
    for (const BlockMapFile& entry : package.contents.blockMap.files)
        if (auto problem = ReadBlocks(package.archive.get(), entry,
                                      package.contents.blockMap.hashMethod, nullptr))
            return PayloadFailure(problem->code, problem->detail);
    return std::nullopt;
}

std::optional<ReadError> CheckPackageBlocks(const std::string& path,
                                            const std::string& contentHash) {
    auto opened = PackageSource::Open(path);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    PackageSource& file = std::get<PackageSource>(opened);
    // Hashes and then hands on the one file opened above. Opening the path a second time for the
    // blocks could reach a different file than the one whose hash matched.
    if (auto changed = CheckUnchanged(file, path, contentHash)) return changed;
    return CheckPackageBlocks(std::move(file), path);
}

}  // namespace standin::package_file

// Real package files for tests and the demo: .msix archives written from a description
// (with libzip), with the block map and content types a package carries, plus deliberately
// broken files and the file: URIs that name them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_certificates.h"

namespace kelvo::testing {

struct DependencySpec {
    std::string name;
    std::string publisher;
    std::string minVersion = "1.0.0.0";
    bool optional = false;  // uap6:Optional="true"
};

struct DeviceFamilySpec {
    std::string name;
    std::string minVersion;
    std::string maxVersionTested;
};

// The main package of an optional package (uap3:MainPackageDependency).
struct MainPackageSpec {
    std::string name;
    std::optional<std::string> publisher;  // absent: no attribute (the optional's own publisher)
};

// Texts and paths are UTF-8. Texts are written as given (XML-escaped), so a package may also
// be given an invalid identity on purpose.
struct PackageSpec {
    std::string name;
    std::string publisher = "CN=Dave";
    std::string version = "1.0.0.0";
    std::optional<std::string> architecture;  // absent: no attribute (the platform: neutral)
    std::optional<std::string> resourceId;
    bool isFramework = false;
    bool isResourcePackage = false;  // Properties/ResourcePackage, and no application
    std::vector<DeviceFamilySpec> deviceFamilies{
        {"Windows.Desktop", "10.0.17763.0", "10.0.22621.0"}};
    std::optional<MainPackageSpec> mainPackage;
    std::vector<DependencySpec> dependencies;
    std::vector<std::string> protocols;  // URI schemes, declared by the package's application
    // Written into the package's payload: equal descriptions give bitwise-identical files, and a
    // different mark gives a rebuilt package of the same identity.
    std::string buildMark;
    // Signed by the test certificate of its Publisher, which the test root issued (the
    // platform's fixtures trust the root); false: unsigned. A Publisher that no certificate can
    // have leaves the package unsigned, as no signing tool could sign it.
    bool sign = true;
};

// The AppxManifest.xml text of the package.
std::string ManifestXml(const PackageSpec& package);

// The test certificate of `publisher`, made once per process, so that equal descriptions give
// bitwise-identical signed files; none for a Publisher that no certificate can have.
std::optional<SigningCertificate> SignerOf(const std::string& publisher);

// Writes <directory>/<name>_<version>_<architecture or neutral>[_<resource id>].msix, signed as
// the description says, and returns its path.
std::string WritePackage(const PackageSpec& package, const std::string& directory);

struct ArchiveEntry {
    std::string name;
    std::string bytes;
    // Deflated as a package's files are: each 64 KiB block with a full flush, then the final
    // empty block; false: stored.
    bool compressed = true;
};

// Writes a ZIP archive with exactly these entries, in this order, without extra fields (a
// signing tool breaks on them).
void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

enum class HashMethod { kSha256, kSha384, kSha512 };

inline constexpr char kBlockMapNamespace[] = "http://schemas.microsoft.com/appx/2010/blockmap";
inline constexpr std::uint64_t kBlockBytes = 65536;

// The raw digest of `bytes`.
std::string BlockHash(HashMethod method, std::string_view bytes);

// A block map as the builder computed it from the archive's entries, for a test to change before
// it is written.
struct BlockMapBlock {
    std::string hash;                   // the raw digest of the uncompressed block
    std::optional<std::uint64_t> size;  // its bytes in the archive, for a deflated file only
};
struct BlockMapFile {
    std::string name;  // with '\' between folders
    std::uint64_t size = 0;
    std::uint64_t lfhSize = 0;
    std::vector<BlockMapBlock> blocks;
};
struct BlockMapSpec {
    std::string xmlNamespace = kBlockMapNamespace;
    std::string hashMethod;  // the URI
    std::vector<BlockMapFile> files;
};

// A package's files and how its footprint is made. The entries are written as payload files in
// order, then AppxManifest.xml, AppxBlockMap.xml and [Content_Types].xml.
struct PackageLayout {
    std::string manifestXml;
    bool manifestCompressed = true;
    std::vector<ArchiveEntry> payload;
    HashMethod hashMethod = HashMethod::kSha256;
    // The content types name AppxSignature.p7x, as they do in a package that is to be signed;
    // a signer appends that entry to the archive written (the entries before it are final).
    bool forSigning = false;
    // To break the footprint on purpose, applied in this order before anything is written: the
    // block map's model, the two documents' texts, and the final list of the archive's entries.
    std::function<void(BlockMapSpec&)> editBlockMap;
    std::function<void(std::string& blockMapXml, std::string& contentTypesXml)> editFootprint;
    std::function<void(std::vector<ArchiveEntry>&)> editEntries;
};

// The archive's entries for `layout`, footprint included.
std::vector<ArchiveEntry> PackageArchiveEntries(const PackageLayout& layout);
// Writes them to `path`; returns `path`.
std::string WritePackageLayout(const std::string& path, const PackageLayout& layout);

// The layout of the package WritePackage writes.
PackageLayout LayoutOf(const PackageSpec& package);

// Writes a package archive whose AppxManifest.xml is `manifestXml` as it is, with a complete
// footprint; returns `path`.
std::string WritePackageWithManifest(const std::string& path, const std::string& manifestXml,
                                     bool compressed = true);

// Writes arbitrary bytes (for files that are no archive at all).
void WriteFile(const std::string& path, const std::string& bytes);

// file:///... for a host path (made absolute; on Windows file:///C:/... with '/' for its
// separators), every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string FileUri(const std::string& path);

// A fresh directory under the system's temporary directory, removed with its contents.
class ScratchDirectory {
public:
    ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::string& path() const noexcept { return path_; }
    // path()/name
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace kelvo::testing

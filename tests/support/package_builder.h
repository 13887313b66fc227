// Real package files for tests and the demo: .msix archives written from a description
// (with libzip), plus deliberately broken files and the file: URIs
// that name them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo::testing {

struct DependencySpec {
    std::string name;
    std::string publisher;
    std::string minVersion = "1.0.0.0";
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
};

// The AppxManifest.xml text of the package.
std::string ManifestXml(const PackageSpec& package);

// Writes <directory>/<name>_<version>_<architecture or neutral>[_<resource id>].msix and returns
// its path.
std::string WritePackage(const PackageSpec& package, const std::string& directory);

struct ArchiveEntry {
    std::string name;
    std::string bytes;
    bool compressed = true;  // deflate; false: stored
};

// Writes a ZIP archive with exactly these entries, in this order.
void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries);

// Writes a package archive whose AppxManifest.xml is `manifestXml` as it is (beside the usual
// [Content_Types].xml and AppxBlockMap.xml); returns `path`.
std::string WritePackageWithManifest(const std::string& path, const std::string& manifestXml);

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

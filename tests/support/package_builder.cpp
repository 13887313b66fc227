#include "support/package_builder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

namespace kelvo::testing {
namespace {

std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

constexpr char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"txt\" ContentType=\"text/plain\"/>"
    "<Override PartName=\"/AppxManifest.xml\" "
    "ContentType=\"application/vnd.ms-appx.manifest+xml\"/>"
    "<Override PartName=\"/AppxBlockMap.xml\" "
    "ContentType=\"application/vnd.ms-appx.blockmap+xml\"/>"
    "</Types>";

constexpr char kBlockMap[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<BlockMap xmlns=\"http://schemas.microsoft.com/appx/2010/blockmap\" "
    "HashMethod=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>";

std::vector<ArchiveEntry> PackageEntries(const std::string& manifestXml,
                                         const std::string& payload) {
    std::vector<ArchiveEntry> entries{{"AppxManifest.xml", manifestXml},
                                      {"[Content_Types].xml", kContentTypes},
                                      {"AppxBlockMap.xml", kBlockMap}};
    if (!payload.empty()) entries.push_back({"build.txt", payload});
    return entries;
}

}  // namespace

std::string ManifestXml(const PackageSpec& package) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\"\r\n"
        "         xmlns:uap=\"http://schemas.microsoft.com/appx/manifest/uap/windows10\"\r\n"
        "         IgnorableNamespaces=\"uap\">\r\n";
    xml += "  <Identity" + Attribute("Name", package.name) +
           Attribute("Publisher", package.publisher) + Attribute("Version", package.version);
    if (package.architecture) xml += Attribute("ProcessorArchitecture", *package.architecture);
    if (package.resourceId) xml += Attribute("ResourceId", *package.resourceId);
    xml += "/>\r\n";

    xml += "  <Properties>\r\n    <DisplayName>" + XmlEscaped(package.name) +
           "</DisplayName>\r\n    <PublisherDisplayName>" + XmlEscaped(package.publisher) +
           "</PublisherDisplayName>\r\n    <Logo>logo.png</Logo>\r\n";
    if (package.isFramework) xml += "    <Framework>true</Framework>\r\n";
    xml += "  </Properties>\r\n";

    xml +=
        "  <Dependencies>\r\n"
        "    <TargetDeviceFamily Name=\"Windows.Desktop\" MinVersion=\"10.0.17763.0\""
        " MaxVersionTested=\"10.0.22621.0\"/>\r\n";
    for (const DependencySpec& dependency : package.dependencies)
        xml += "    <PackageDependency" + Attribute("Name", dependency.name) +
               Attribute("Publisher", dependency.publisher) +
               Attribute("MinVersion", dependency.minVersion) + "/>\r\n";
    xml +=
        "  </Dependencies>\r\n  <Resources>\r\n    <Resource Language=\"en-us\"/>\r\n"
        "  </Resources>\r\n";

    if (!package.isFramework || !package.protocols.empty()) {
        xml +=
            "  <Applications>\r\n"
            "    <Application Id=\"App\" Executable=\"App.exe\""
            " EntryPoint=\"Windows.FullTrustApplication\">\r\n";
        if (!package.protocols.empty()) {
            xml += "      <Extensions>\r\n";
            for (const std::string& protocol : package.protocols)
                xml +=
                    "        <uap:Extension Category=\"windows.protocol\">\r\n"
                    "          <uap:Protocol" +
                    Attribute("Name", protocol) +
                    "/>\r\n"
                    "        </uap:Extension>\r\n";
            xml += "      </Extensions>\r\n";
        }
        xml += "    </Application>\r\n  </Applications>\r\n";
    }
    xml += "</Package>\r\n";
    return xml;
}

std::string WritePackage(const PackageSpec& package, const std::string& directory) {
    const std::string fileName = package.name + "_" + package.version + "_" +
                                 package.architecture.value_or("neutral") + ".msix";
    if (fileName.find('/') != std::string::npos)
        throw std::invalid_argument("package file name with a '/': " + fileName);
    std::string path = (std::filesystem::path(directory) / fileName).string();
    WriteArchive(path, PackageEntries(ManifestXml(package), package.buildMark));
    return path;
}

std::string WritePackageWithManifest(const std::string& path, const std::string& manifestXml) {
    WriteArchive(path, PackageEntries(manifestXml, {}));
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
#ifdef _WIN32
    // C:\dir\file is file:///C:/dir/file: the drive's colon stays as it is.
    const std::string absolute = "/" + std::filesystem::absolute(path).generic_string();
    constexpr std::size_t kDriveColon = 2;
#else
    const std::string absolute = std::filesystem::absolute(path).string();
    constexpr std::size_t kDriveColon = std::string::npos;
#endif
    std::string uri = "file://";
    for (std::size_t i = 0; i < absolute.size(); ++i) {
        const char c = absolute[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/' ||
                           (i == kDriveColon && c == ':');
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

ScratchDirectory::ScratchDirectory() {
#ifdef _WIN32
    // No mkdtemp there: a name of its own, taken only if nothing has it yet.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("kelvo-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) path_ = candidate.string();
    }
    if (path_.empty()) throw std::runtime_error("cannot create a scratch directory");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory from " + pattern);
    path_ = pattern;
#endif
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::File(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

}  // namespace kelvo::testing

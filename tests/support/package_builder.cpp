#include "support/package_builder.h"

#include <stdlib.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace kelvo::testing {
namespace {

// A fixed modification time keeps equal descriptions bitwise identical.
constexpr time_t kEntryTime = 1700000000;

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

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};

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

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
    if (entries.empty()) {
        // libzip writes no file for an empty archive: the end record alone is one.
        WriteFile(path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    int error = 0;
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(
        zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) throw std::runtime_error("cannot create the archive " + path);
    for (const ArchiveEntry& entry : entries) {
        // The buffers stay alive until zip_close below, which is when libzip reads them.
        zip_source_t* source =
            zip_source_buffer(archive.get(), entry.bytes.data(), entry.bytes.size(), 0);
        if (source == nullptr) throw std::runtime_error("cannot add " + entry.name);
        const zip_int64_t index =
            zip_file_add(archive.get(), entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + entry.name + ": " +
                                     zip_strerror(archive.get()));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), at,
                                     entry.compressed ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_mtime(archive.get(), at, kEntryTime, 0) != 0)
            throw std::runtime_error("cannot set up " + entry.name);
    }
    if (zip_close(archive.get()) != 0)
        throw std::runtime_error("cannot write the archive " + path + ": " +
                                 zip_strerror(archive.get()));
    (void)archive.release();  // zip_close freed it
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
    const std::string absolute = std::filesystem::absolute(path).string();
    std::string uri = "file://";
    for (const char c : absolute) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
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
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a scratch directory from " + pattern);
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::File(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

}  // namespace kelvo::testing

/*
 * Builds test packages from a PackageSpec: ManifestXml renders the description as XML, LayoutOf
 * wraps that text and the build mark in a PackageLayout, WritePackageLayout stores the archive,
 * and SignPackage finishes it when SignerOf has a certificate. The signer has to be known before
 * the archive is written, because the content types inside it already name the signature. Paths
 * pass through HostPath and Utf8Path, so the strings handed around stay UTF-8. The remaining code
 * writes plain files, forms file: URIs and manages scratch directories.
 */
#include "support/package_builder.h"

#include "support/builder_parts.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "support/package_signer.h"
#include "support/test_certificates.h"

namespace kelvo::testing {
namespace {

// Paths are UTF-8 texts, as the stand-in reads them; Windows's narrow paths would be in the
// ANSI code page instead.
std::filesystem::path HostPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

}  // namespace

std::optional<SigningCertificate> SignerOf(const std::string& publisher) {
    static std::mutex guard;
    static std::map<std::string, std::optional<SigningCertificate>> made;
    // The lock is held while the certificate is made, so two threads asking for the same publisher
    // at once get the same one instead of each making its own.
    const std::lock_guard<std::mutex> lock(guard);
    auto found = made.find(publisher);
    if (found == made.end()) {
        std::optional<SigningCertificate> signer;
        try {
            signer = MakeSigningCertificate(publisher);
        } catch (const std::invalid_argument&) {
        }
        // A refused publisher is stored as nullopt too, so it is tried only once. An exception
        // other than invalid_argument leaves the function before this line and caches nothing.
        found = made.emplace(publisher, std::move(signer)).first;
    }
    return found->second;
}

std::string XmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the '&' that begins an inserted entity is not escaped again. The
    // five characters are ASCII, which never occurs inside a longer UTF-8 sequence.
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

std::string ManifestXml(const PackageSpec& package) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\"\r\n"
        "         xmlns:uap=\"http://schemas.microsoft.com/appx/manifest/uap/windows10\"\r\n"
        "         xmlns:uap3=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/3\"\r\n"
        "         IgnorableNamespaces=\"uap uap3\">\r\n";
    xml += "  <Identity" + Attribute("Name", package.name) +
           Attribute("Publisher", package.publisher) + Attribute("Version", package.version);
    if (package.architecture) xml += Attribute("ProcessorArchitecture", *package.architecture);
    if (package.resourceId) xml += Attribute("ResourceId", *package.resourceId);
    xml += "/>\r\n";

    xml += "  <Properties>\r\n    <DisplayName>" + XmlEscaped(package.name) +
           "</DisplayName>\r\n    <PublisherDisplayName>" + XmlEscaped(package.publisher) +
           "</PublisherDisplayName>\r\n    <Logo>logo.png</Logo>\r\n";
    if (package.isFramework) xml += "    <Framework>true</Framework>\r\n";
    if (package.isResourcePackage) xml += "    <ResourcePackage>true</ResourcePackage>\r\n";
    xml += "  </Properties>\r\n";

    xml += "  <Dependencies>\r\n";
    for (const DeviceFamilySpec& family : package.deviceFamilies)
        xml += "    <TargetDeviceFamily" + Attribute("Name", family.name) +
               Attribute("MinVersion", family.minVersion) +
               Attribute("MaxVersionTested", family.maxVersionTested) + "/>\r\n";
    if (package.mainPackage) {
        xml += "    <uap3:MainPackageDependency" + Attribute("Name", package.mainPackage->name);
        if (package.mainPackage->publisher)
            xml += Attribute("Publisher", *package.mainPackage->publisher);
        xml += "/>\r\n";
    }
    // The root element declares no uap6 prefix, so an optional dependency brings the namespace
    // declaration along with its attribute; without it the prefix would be unbound.
    for (const DependencySpec& dependency : package.dependencies)
        xml += "    <PackageDependency" + Attribute("Name", dependency.name) +
               Attribute("Publisher", dependency.publisher) +
               Attribute("MinVersion", dependency.minVersion) +
               (dependency.optional
                    ? " xmlns:uap6=\"http://schemas.microsoft.com/appx/manifest/uap/windows10/6\""
                      " uap6:Optional=\"true\""
                    : "") +
               "/>\r\n";
    xml +=
        "  </Dependencies>\r\n  <Resources>\r\n    <Resource Language=\"en-us\"/>\r\n"
        "  </Resources>\r\n";

    // Framework and resource packages get no application unless they declare a protocol, since the
    // Extension elements need an Application to sit in. A framework with one protocol therefore
    // still gets one.
    if ((!package.isFramework && !package.isResourcePackage) || !package.protocols.empty()) {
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
    const std::string fileName =
        package.name + "_" + package.version + "_" + package.architecture.value_or("neutral") +
        (package.resourceId ? "_" + *package.resourceId : std::string()) + ".msix";
    // Joined to the directory, a '/' from an odd name or version would act as a folder separator
    // and point the package into a subdirectory.
    if (fileName.find('/') != std::string::npos)
        throw std::invalid_argument("package file name with a '/': " + fileName);
    PackageLayout layout = LayoutOf(package);
    const std::optional<SigningCertificate> signer =
        package.sign ? SignerOf(package.publisher) : std::nullopt;
    // Taken from the certificate rather than from package.sign: a publisher that gets none leaves
    // the archive without a signature, and its content types must not announce one.
    layout.forSigning = signer.has_value();
    const std::string path =
        WritePackageLayout(Utf8Path(HostPath(directory) / HostPath(fileName)), layout);
    if (signer) SignPackage(path, *signer);
    return path;
}

PackageLayout LayoutOf(const PackageSpec& package) {
    PackageLayout layout;
    layout.manifestXml = ManifestXml(package);
    // forSigning stays false in the layout returned; WritePackage sets it once it knows the
    // signer.
    if (!package.buildMark.empty()) layout.payload.push_back({"build.txt", package.buildMark});
    return layout;
}

std::string WritePackageWithManifest(const std::string& path, const std::string& manifestXml,
                                     bool compressed) {
    PackageLayout layout;
    layout.manifestXml = manifestXml;
    layout.manifestCompressed = compressed;
    return WritePackageLayout(path, layout);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from turning each \n into \r\n. A failed open needs no check of
    // its own: the stream stays failed, the write does nothing and the test below throws.
    std::ofstream file(HostPath(path), std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The generic form: '/' between the names (on Windows too), a drive as "C:".
    const std::u8string generic = std::filesystem::absolute(HostPath(path)).generic_u8string();
    const std::string absolute(generic.begin(), generic.end());
    const bool drive =
        absolute.size() >= 2 && absolute[1] == ':' &&
        ((absolute[0] >= 'A' && absolute[0] <= 'Z') || (absolute[0] >= 'a' && absolute[0] <= 'z'));
    std::string uri = drive ? "file:///" : "file://";
    for (std::size_t i = 0; i < absolute.size(); ++i) {
        const char c = absolute[i];
        // Unsigned, because a negative char would make byte >> 4 a negative index into kHex.
        // Encoding goes byte by byte, so the UTF-8 pair C3 A9 becomes %C3%A9; a ':' other than the
        // drive's becomes %3A.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/' || (drive && i == 1);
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

// A fresh name each try: create_directory fails for one that exists, so no other process's
// directory is ever taken over.
ScratchDirectory::ScratchDirectory() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The mask keeps 48 bits, which print as exactly 12 hex digits: with the prefix and the
        // NUL that is 19 of the 32 bytes.
        std::snprintf(name, sizeof name, "kelvo-%012llx",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::filesystem::path candidate = temporary / name;
        // False means the name is taken, and the loop draws another; other failures, such as a
        // missing parent directory, throw at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = Utf8Path(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory in " + temporary.string());
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing, which would end the process
    // from a destructor. What can't be removed is left behind.
    std::filesystem::remove_all(HostPath(path_), ignored);
}

std::string ScratchDirectory::File(const std::string& name) const {
    // Only forms the path and creates nothing. `name` has to be relative, as joining an absolute
    // one would replace the directory.
    return Utf8Path(HostPath(path_) / HostPath(name));
}

}  // namespace kelvo::testing

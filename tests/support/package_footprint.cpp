// A package's footprint as the builder writes it: the block map of every payload file and the
// manifest, and the content types of every part.
#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "runtime/sha256.h"
#include "support/builder_parts.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

constexpr char kManifest[] = "AppxManifest.xml";
constexpr char kBlockMap[] = "AppxBlockMap.xml";
constexpr char kContentTypes[] = "[Content_Types].xml";
constexpr char kSignature[] = "AppxSignature.p7x";
constexpr char kCatalog[] = "AppxMetadata/CodeIntegrity.cat";
constexpr std::uint64_t kLocalHeaderBytes = 30;  // the archive writer adds no extra field

const char* HashMethodUri(HashMethod method) {
    switch (method) {
        case HashMethod::kSha384:
            return "http://www.w3.org/2001/04/xmldsig-more#sha384";
        case HashMethod::kSha512:
            return "http://www.w3.org/2001/04/xmlenc#sha512";
        case HashMethod::kSha256:
            break;
    }
    return "http://www.w3.org/2001/04/xmlenc#sha256";
}

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
        if (at + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        if (at + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[at + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += at + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

BlockMapFile ListedFile(const ArchiveEntry& entry, HashMethod method) {
    BlockMapFile file;
    file.name = entry.name;
    std::replace(file.name.begin(), file.name.end(), '/', '\\');
    file.size = entry.bytes.size();
    file.lfhSize = kLocalHeaderBytes + entry.name.size();
    std::vector<std::uint64_t> sizes;
    if (entry.compressed) sizes = DeflateInBlocks(entry.bytes).blockSizes;
    for (std::size_t at = 0, block = 0; at < entry.bytes.size(); at += kBlockBytes, ++block) {
        const std::string_view bytes = std::string_view(entry.bytes).substr(at, kBlockBytes);
        file.blocks.push_back({BlockHash(method, bytes),
                               entry.compressed ? std::optional(sizes[block]) : std::nullopt});
    }
    return file;
}

std::string BlockMapXml(const BlockMapSpec& map) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BlockMap xmlns=\"" +
                      XmlEscaped(map.xmlNamespace) + "\" HashMethod=\"" +
                      XmlEscaped(map.hashMethod) + "\">";
    for (const BlockMapFile& file : map.files) {
        xml += "<File Name=\"" + XmlEscaped(file.name) + "\" Size=\"" + std::to_string(file.size) +
               "\" LfhSize=\"" + std::to_string(file.lfhSize) + "\">";
        for (const BlockMapBlock& block : file.blocks) {
            xml += "<Block Hash=\"" + Base64(block.hash) + "\"";
            if (block.size) xml += " Size=\"" + std::to_string(*block.size) + "\"";
            xml += "/>";
        }
        xml += "</File>";
    }
    return xml + "</BlockMap>";
}

std::string Extension(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

const char* DefaultType(const std::string& extension) {
    if (extension == "xml") return "application/vnd.ms-appx.manifest+xml";
    if (extension == "png") return "image/png";
    if (extension == "txt") return "text/plain";
    if (extension == "appx" || extension == "msix") return "application/vnd.ms-appx";
    return "application/octet-stream";
}

std::string ContentTypesXml(const std::vector<ArchiveEntry>& parts, bool forSigning) {
    std::map<std::string, std::string> defaults;
    std::vector<std::pair<std::string, std::string>> overrides{
        {std::string("/") + kBlockMap, "application/vnd.ms-appx.blockmap+xml"}};
    for (const ArchiveEntry& part : parts) {
        if (part.name == kCatalog) {
            overrides.emplace_back(std::string("/") + kCatalog, "application/vnd.ms-pkiseccat");
            continue;
        }
        const std::string extension = Extension(part.name);
        if (extension.empty())
            overrides.emplace_back("/" + part.name, "application/octet-stream");
        else
            defaults.emplace(extension, DefaultType(extension));
    }
    if (forSigning)
        overrides.emplace_back(std::string("/") + kSignature, "application/vnd.ms-appx.signature");
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [extension, type] : defaults)
        xml +=
            "<Default Extension=\"" + XmlEscaped(extension) + "\" ContentType=\"" + type + "\"/>";
    for (const auto& [part, type] : overrides)
        xml += "<Override PartName=\"" + XmlEscaped(part) + "\" ContentType=\"" + type + "\"/>";
    return xml + "</Types>";
}

}  // namespace

std::string BlockHash(HashMethod method, std::string_view bytes) {
    const standin::DigestAlgorithm algorithm =
        method == HashMethod::kSha384   ? standin::DigestAlgorithm::kSha384
        : method == HashMethod::kSha512 ? standin::DigestAlgorithm::kSha512
                                        : standin::DigestAlgorithm::kSha256;
    const std::vector<unsigned char> digest = standin::Digest::Of(
        algorithm, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return std::string(digest.begin(), digest.end());
}

std::vector<ArchiveEntry> PackageArchiveEntries(const PackageLayout& layout) {
    std::vector<ArchiveEntry> entries = layout.payload;
    entries.push_back({kManifest, layout.manifestXml, layout.manifestCompressed});

    BlockMapSpec map;
    map.hashMethod = HashMethodUri(layout.hashMethod);
    for (const ArchiveEntry& entry : entries)
        if (entry.name != kCatalog) map.files.push_back(ListedFile(entry, layout.hashMethod));
    if (layout.editBlockMap) layout.editBlockMap(map);
    std::string blockMapXml = BlockMapXml(map);
    std::string contentTypesXml = ContentTypesXml(entries, layout.forSigning);
    if (layout.editFootprint) layout.editFootprint(blockMapXml, contentTypesXml);

    entries.push_back({kBlockMap, std::move(blockMapXml)});
    entries.push_back({kContentTypes, std::move(contentTypesXml)});
    if (layout.editEntries) layout.editEntries(entries);
    return entries;
}

std::string WritePackageLayout(const std::string& path, const PackageLayout& layout) {
    WriteArchive(path, PackageArchiveEntries(layout));
    return path;
}

}  // namespace kelvo::testing

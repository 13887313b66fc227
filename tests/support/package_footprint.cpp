// A package's footprint as the builder writes it: the block map of every payload file and the
// manifest, and the content types of every part, by the footprint writer.
#include <cctype>
#include <map>

#include "support/footprint_writer.h"
#include "support/package_builder.h"

namespace kelvo::testing {
namespace {

constexpr char kManifest[] = "AppxManifest.xml";

std::string Extension(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot in a folder name starts no extension: lib.v2/readme gives an empty text, as does a
    // name that ends in a dot. The last dot counts, so a.tar.gz gives gz.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = name.substr(dot + 1);
    // Lower case lets LOGO.PNG and logo.png share one Default and matches the spellings
    // DefaultType compares with.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

const char* DefaultType(const std::string& extension) {
    // Applies to every part ending in .xml; the block map, which ends so too, gets its own type
    // through the Override that ContentTypesXml writes.
    if (extension == "xml") return "application/vnd.ms-appx.manifest+xml";
    if (extension == "png") return "image/png";
    if (extension == "txt") return "text/plain";
    if (extension == "appx" || extension == "msix") return "application/vnd.ms-appx";
    return "application/octet-stream";
}

// A Default for each extension, an Override for each part without one and for the catalog.
ContentTypesSpec PartTypes(const std::vector<ArchiveEntry>& parts) {
    // Keeps one type per extension, and its sorted order makes the Default elements independent of
    // the order of the parts.
    std::map<std::string, std::string> defaults;
    ContentTypesSpec types;
    for (const ArchiveEntry& part : parts) {
        // Handled before the extension is looked at, so the catalog adds no Default for cat.
        if (part.name == kCatalogPart) {
            types.overrides.emplace_back(std::string("/") + kCatalogPart,
                                         "application/vnd.ms-pkiseccat");
            continue;
        }
        const std::string extension = Extension(part.name);
        if (extension.empty())
            types.overrides.emplace_back("/" + part.name, "application/octet-stream");
        else
            defaults.emplace(extension, DefaultType(extension));
    }
    types.defaults.assign(defaults.begin(), defaults.end());
    return types;
}

}  // namespace

std::vector<ArchiveEntry> PackageArchiveEntries(const PackageLayout& layout) {
    std::vector<ArchiveEntry> entries = layout.payload;
    entries.push_back({kManifest, layout.manifestXml, layout.manifestCompressed});

    BlockMapSpec map;
    map.hashMethod = HashMethodUri(layout.hashMethod);
    for (const ArchiveEntry& entry : entries)
        if (entry.name != kCatalogPart)
            map.files.push_back(
                ListedFile(entry.name, entry.bytes, entry.compressed, layout.hashMethod));
    if (layout.editBlockMap) layout.editBlockMap(map);
    std::string blockMapXml = BlockMapXml(map);
    // PartTypes sees the entries as built, so a file that editBlockMap drops from the map still
    // has its content type.
    std::string contentTypesXml = ContentTypesXml(PartTypes(entries), layout.forSigning);
    if (layout.editFootprint) layout.editFootprint(blockMapXml, contentTypesXml);

    // Added only now, so the loop above hashes neither document into the block map. editEntries
    // runs last and nothing is recomputed after it, so payload bytes it changes no longer match
    // their listed hashes.
    entries.push_back({kBlockMapPart, std::move(blockMapXml)});
    entries.push_back({kContentTypesPart, std::move(contentTypesXml)});
    if (layout.editEntries) layout.editEntries(entries);
    return entries;
}

std::string WritePackageLayout(const std::string& path, const PackageLayout& layout) {
    WriteArchive(path, PackageArchiveEntries(layout));
    return path;
}

}  // namespace kelvo::testing

/*
 * Builds a bundle archive from a description, along with the manifest that gives each payload's
 * byte offset and size. Payload packages are written to disk and read back first, because the
 * offsets follow from their final sizes and names. Place computes the offsets, ManifestXml states
 * them, and WriteBundle then writes the archive and has CheckLayout compare the result with the
 * prediction before signing. The payload and placement lists run in parallel, so index i means the
 * same payload in both. A description can deliberately make the manifest disagree with the
 * archive.
 */
#include "support/bundle_builder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/builder_parts.h"
#include "support/footprint_writer.h"

namespace kelvo::testing {
namespace {

constexpr char kManifestEntry[] = "AppxMetadata/AppxBundleManifest.xml";

// Goes through char8_t so that the bytes are taken as UTF-8 on every host; a path built from a
// plain std::string would use the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path HostPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(HostPath(path), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A failed open sets failbit without eofbit, so a missing file throws here instead of passing
    // for an empty one.
    if (!file.good() && !file.eof()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// The leading space lets calls be chained straight after an element's name. Only the value is
// escaped, so the name must already be valid XML.
std::string Attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + XmlEscaped(value) + "\"";
}

struct Payload {
    // Points into the BundleSpec's payload list, which must outlive this object and stay
    // unchanged.
    const BundlePayloadSpec* description;
    PackageSpec package;  // with the bundle's name filled in
    std::string sourcePath;
    std::string fileName;
    std::string bytes;
};

// The file name inside the bundle; .appx, the payload extension the content types give a type.
std::string PayloadFileName(const PackageSpec& package) {
    std::string name =
        package.name + "_" + package.version + "_" + package.architecture.value_or("neutral");
    if (package.resourceId) name += "_" + *package.resourceId;
    return name + ".appx";
}

std::vector<Payload> WritePayloads(const BundleSpec& bundle, const std::string& directory) {
    const std::filesystem::path root =
        HostPath(directory) / HostPath("payloads-" + bundle.name + "_" + bundle.version);
    std::vector<Payload> payloads;
    for (const BundlePayloadSpec& description : bundle.payloads) {
        // The package is copied, so the name and the resource flag filled in below leave the
        // caller's description untouched.
        Payload payload{&description, description.package, {}, {}, {}};
        if (payload.package.name.empty()) payload.package.name = bundle.name;
        if (description.type == "resource") payload.package.isResourcePackage = true;
        // Each in a directory of its own: two payloads may have one identity, and so one file
        // name from WritePackage.
        const std::filesystem::path own = root / std::to_string(payloads.size());
        std::filesystem::create_directories(own);
        // A ready-made file wins over editBlockMap and is taken as it is. Its package description
        // still matters, since the name inside the bundle and the manifest's attributes come from
        // there.
        if (!description.file.empty()) {
            payload.sourcePath = description.file;
        } else if (description.editBlockMap) {
            // The block map edit is attached to a layout, so this branch goes through LayoutOf and
            // must choose the output file's name itself.
            PackageLayout layout = LayoutOf(payload.package);
            layout.editBlockMap = description.editBlockMap;
            payload.sourcePath = WritePackageLayout(
                Utf8Path(own / HostPath(PayloadFileName(payload.package))), layout);
        } else {
            payload.sourcePath = WritePackage(payload.package, Utf8Path(own));
        }
        payload.bytes = ReadWholeFile(payload.sourcePath);
        payload.fileName = PayloadFileName(payload.package);
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

// The archive is written in the entries' order, each local header 30 bytes plus the name (no
// extra field), so a stored payload's data starts at a place known before anything is written.
std::vector<BundlePayloadPlacement> Place(const std::vector<Payload>& payloads) {
    std::vector<BundlePayloadPlacement> placements;
    // Two stored payloads with 20-byte names, the first 1000 bytes long: its data starts at 0 + 30
    // + 20 = 50 and ends at 1050, so the second's data starts at 1100.
    std::uint64_t at = 0;
    for (const Payload& payload : payloads) {
        const std::uint64_t dataOffset = at + kLocalHeaderBytes + payload.fileName.size();
        // The deliberate errors go only into the placement, never into the running position, so
        // one payload's wrong offset doesn't shift the next. A negative error wraps in the
        // unsigned sum and comes out as a subtraction.
        placements.push_back(
            {payload.sourcePath, payload.fileName,
             dataOffset + static_cast<std::uint64_t>(payload.description->offsetOffBy),
             payload.bytes.size() + static_cast<std::uint64_t>(payload.description->sizeOffBy)});
        // An absent payload is still declared, at the place it would have had, but takes no room:
        // the next payload is computed from the same position.
        if (!payload.description->absent) at = dataOffset + payload.bytes.size();
    }
    return placements;
}

std::string Resources(const BundlePayloadSpec& description) {
    // ManifestXml relies on the empty string to write the package as a self-closing element.
    if (description.languages.empty() && description.scales.empty()) return {};
    std::string xml = "      <Resources>\r\n";
    for (const std::string& language : description.languages)
        xml += "        <Resource" + Attribute("Language", language) + "/>\r\n";
    for (const unsigned scale : description.scales)
        xml += "        <Resource" + Attribute("Scale", std::to_string(scale)) + "/>\r\n";
    return xml + "      </Resources>\r\n";
}

std::string ManifestXml(const BundleSpec& bundle, const std::vector<Payload>& payloads,
                        const std::vector<BundlePayloadPlacement>& placements) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Bundle xmlns=\"http://schemas.microsoft.com/appx/2013/bundle\" SchemaVersion=\"1.0\">\r\n"
        "  <Identity" +
        Attribute("Name", bundle.name) + Attribute("Publisher", bundle.publisher) +
        Attribute("Version", bundle.version) + "/>\r\n";
    if (payloads.empty()) return xml + "  <Packages/>\r\n</Bundle>\r\n";
    xml += "  <Packages>\r\n";
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const BundlePayloadSpec& description = *payloads[i].description;
        const PackageSpec& package = payloads[i].package;
        xml += "    <Package";
        if (!description.type.empty()) xml += Attribute("Type", description.type);
        // Declared values replace the package's own in the manifest alone; the file name keeps the
        // package's values, so a test can make the two disagree.
        xml += Attribute("Version", description.declaredVersion.value_or(package.version)) +
               Attribute("Architecture", description.declaredArchitecture.value_or(
                                             package.architecture.value_or("neutral")));
        if (package.resourceId) xml += Attribute("ResourceId", *package.resourceId);
        xml += Attribute("FileName", placements[i].fileName) +
               Attribute("Offset", std::to_string(placements[i].offset)) +
               Attribute("Size", std::to_string(placements[i].size));
        const std::string resources = Resources(description);
        xml += resources.empty() ? "/>\r\n" : ">\r\n" + resources + "    </Package>\r\n";
    }
    return xml + "  </Packages>\r\n</Bundle>\r\n";
}

// The bundle's block map lists its manifest (and the payloads a test adds), all stored.
std::string BundleBlockMapXml(
    const std::vector<std::pair<std::string, const std::string*>>& files) {
    BlockMapSpec map;
    map.hashMethod = HashMethodUri(HashMethod::kSha256);
    // The contents are borrowed through pointers, which must stay valid until this call returns.
    for (const auto& [name, contents] : files)
        map.files.push_back(ListedFile(name, *contents, false, HashMethod::kSha256));
    return BlockMapXml(map);
}

// Defaults for both payload extensions and the bundle manifest's xml, whatever the payloads are.
ContentTypesSpec BundleTypes() {
    return {{{"appx", "application/vnd.ms-appx"},
             {"msix", "application/vnd.ms-appx"},
             {"xml", "application/vnd.ms-appx.bundlemanifest+xml"}},
            {}};
}

std::uint64_t Little(const std::string& bytes, std::uint64_t at, int count) {
    std::uint64_t value = 0;
    // Starts at the highest byte: 34 12 gives 0x12, then 0x1234. The cast to unsigned char keeps
    // bytes from 0x80 up from being sign-extended. The caller must make sure that the range lies
    // inside the string.
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::uint64_t>(i)]);
    return value;
}

// The archive writer must have laid the payloads out as Place assumed; a bundle whose manifest
// gives other offsets than its archive would test the wrong thing.
void CheckLayout(const std::string& path, const std::vector<Payload>& payloads,
                 const std::vector<BundlePayloadPlacement>& placements) {
    const std::string written = ReadWholeFile(path);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        const BundlePayloadSpec& description = *payloads[i].description;
        if (description.absent) continue;
        // Takes the deliberate error out again, which leaves the offset where the data should
        // really be.
        const std::uint64_t data =
            placements[i].offset - static_cast<std::uint64_t>(description.offsetOffBy);
        const std::uint64_t header = data - kLocalHeaderBytes - payloads[i].fileName.size();
        // The length test comes first and keeps the header reads below in range. After the
        // signature, flag bit 3 must be clear, as it announces a data descriptor behind the data
        // that would shift later entries. Then come method 0 (stored), the name's length, no extra
        // field, and the payload's bytes themselves.
        if (data + payloads[i].bytes.size() > written.size() ||
            written.compare(header, 4, "PK\x03\x04") != 0 || Little(written, header + 6, 2) & 8 ||
            Little(written, header + 8, 2) != 0 ||
            Little(written, header + 26, 2) != payloads[i].fileName.size() ||
            Little(written, header + 28, 2) != 0 ||
            written.compare(data, payloads[i].bytes.size(), payloads[i].bytes) != 0)
            throw std::runtime_error("the archive writer did not lay out " + path +
                                     " as its bundle manifest says");
    }
}

}  // namespace

BundlePayloadSpec ApplicationPayload(const std::string& publisher, const std::string& version,
                                     const std::string& architecture) {
    // The package name is not set here; WritePayloads puts in the bundle's name where it is empty.
    BundlePayloadSpec payload;
    payload.package.publisher = publisher;
    payload.package.version = version;
    payload.package.architecture = architecture;
    return payload;
}

BundlePayloadSpec LanguagePayload(const std::string& publisher, const std::string& version,
                                  const std::string& language) {
    // Language "de" gives the resource id "split.language-de" and a single Language resource in
    // the bundle manifest.
    BundlePayloadSpec payload;
    payload.package.publisher = publisher;
    payload.package.version = version;
    payload.package.resourceId = "split.language-" + language;
    payload.package.isResourcePackage = true;
    payload.type = "resource";
    payload.languages = {language};
    return payload;
}

WrittenBundle WriteBundle(const BundleSpec& bundle, const std::string& directory) {
    const std::vector<Payload> payloads = WritePayloads(bundle, directory);
    const std::vector<BundlePayloadPlacement> placements = Place(payloads);

    WrittenBundle written;
    written.path = Utf8Path(HostPath(directory) /
                            HostPath(bundle.name + "_" + bundle.version + ".msixbundle"));
    written.payloads = placements;
    written.manifestXml = ManifestXml(bundle, payloads, placements);

    // Payloads must come first and in list order, since Place counts from the archive's first
    // byte. The entries added after them can't move them.
    std::vector<ArchiveEntry> entries;
    for (const Payload& payload : payloads)
        if (!payload.description->absent)
            entries.push_back({payload.fileName, payload.bytes, false});
    if (!bundle.withoutManifest) entries.push_back({kManifestEntry, written.manifestXml, false});
    // Holds pointers to the manifest text and the payload bytes, so neither may change before
    // BundleBlockMapXml has run.
    std::vector<std::pair<std::string, const std::string*>> listed;
    if (!bundle.withoutManifest) listed.emplace_back(kManifestEntry, &written.manifestXml);
    // A name that matches no payload adds nothing, while an absent payload can still be listed.
    for (const std::string& name : bundle.alsoInBlockMap)
        for (const Payload& payload : payloads)
            if (payload.fileName == name) listed.emplace_back(name, &payload.bytes);
    // Settled before the content types are written, because ContentTypesXml is told whether there
    // is a signer.
    const std::optional<SigningCertificate> signer =
        bundle.sign ? SignerOf(bundle.signedBy.value_or(bundle.publisher)) : std::nullopt;
    entries.push_back({kBlockMapPart, BundleBlockMapXml(listed)});
    entries.push_back({kContentTypesPart, ContentTypesXml(BundleTypes(), signer.has_value())});
    WriteArchive(written.path, entries);
    // Checks the file as WriteArchive left it, before SignPackage is given the path.
    CheckLayout(written.path, payloads, placements);
    if (signer) {
        SigningOptions options;
        options.format = bundle.signedAs;
        SignPackage(written.path, *signer, options);
    }
    return written;
}

}  // namespace kelvo::testing

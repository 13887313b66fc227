/*
 * Turns archive entries into the two XML documents of a footprint, the block map and the content
 * types. ListedFile hashes an entry's bytes block by block into a model and BlockMapXml writes
 * that model out, so a caller can alter it in between. Digests stay raw bytes in the model and
 * become Base64 only in the text. The URI in a map and the hashes of its files have to come from
 * the same HashMethod, which the caller passes to both.
 */
#include "support/footprint_writer.h"

#include <openssl/evp.h>

#include <algorithm>

#include "runtime/sha256.h"
#include "support/builder_parts.h"

namespace kelvo::testing {
namespace {

std::string Base64(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');  // EVP_EncodeBlock adds a NUL
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    // The returned count leaves out the NUL: a 32-byte digest fills 44 of the 45 bytes, and a NUL
    // kept here would end up inside the XML attribute.
    text.resize(static_cast<std::size_t>(written));
    return text;
}

}  // namespace

const char* HashMethodUri(HashMethod method) {
    switch (method) {
        case HashMethod::kSha384:
            return "http://www.w3.org/2001/04/xmldsig-more#sha384";
        case HashMethod::kSha512:
            return "http://www.w3.org/2001/04/xmlenc#sha512";
        // SHA-256 leaves the switch for the final return, as does a value that is no enumerator.
        // BlockHash falls back the same way, so URI and digest agree.
        case HashMethod::kSha256:
            break;
    }
    return "http://www.w3.org/2001/04/xmlenc#sha256";
}

std::string BlockHash(HashMethod method, std::string_view bytes) {
    const standin::DigestAlgorithm algorithm =
        method == HashMethod::kSha384   ? standin::DigestAlgorithm::kSha384
        : method == HashMethod::kSha512 ? standin::DigestAlgorithm::kSha512
                                        : standin::DigestAlgorithm::kSha256;
    const std::vector<unsigned char> digest = standin::Digest::Of(
        algorithm, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return std::string(digest.begin(), digest.end());
}

BlockMapFile ListedFile(std::string_view name, std::string_view bytes, bool compressed,
                        HashMethod method) {
    BlockMapFile file;
    file.name = name;
    std::replace(file.name.begin(), file.name.end(), '/', '\\');
    file.size = bytes.size();
    // Swapping the separators keeps the name's length, so this is still the length stored in the
    // archive: AppxManifest.xml gives 30 + 16 = 46.
    file.lfhSize = kLocalHeaderBytes + name.size();
    std::vector<std::uint64_t> sizes;
    if (compressed) sizes = DeflateInBlocks(bytes).blockSizes;
    // 70000 bytes give two blocks, of 65536 and 4464, since substr stops at the end; an empty file
    // gives none. `sizes` is read only for a compressed entry and must then hold one value per
    // block.
    for (std::size_t at = 0, block = 0; at < bytes.size(); at += kBlockBytes, ++block)
        file.blocks.push_back({BlockHash(method, bytes.substr(at, kBlockBytes)),
                               compressed ? std::optional(sizes[block]) : std::nullopt});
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

std::string ContentTypesXml(const ContentTypesSpec& types, bool forSigning) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [extension, type] : types.defaults)
        xml += "<Default Extension=\"" + XmlEscaped(extension) + "\" ContentType=\"" +
               XmlEscaped(type) + "\"/>";
    const auto override = [&xml](std::string_view part, std::string_view type) {
        xml += "<Override PartName=\"" + XmlEscaped(part) + "\" ContentType=\"" + XmlEscaped(type) +
               "\"/>";
    };
    override(std::string("/") + kBlockMapPart, "application/vnd.ms-appx.blockmap+xml");
    for (const auto& [part, type] : types.overrides) override(part, type);
    if (forSigning)
        override(std::string("/") + kSignaturePart, "application/vnd.ms-appx.signature");
    return xml + "</Types>";
}

}  // namespace kelvo::testing

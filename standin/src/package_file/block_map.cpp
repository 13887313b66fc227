/*
 * Reads a package's or bundle's AppxBlockMap.xml and holds it against the archive's zip directory.
 * ParseBlockMap judges the XML alone and yields the files with their decoded block hashes.
 * CheckBlockMap then takes that map, pairs each file with its archive entry, stores the entry's
 * index in the map and compares sizes and block counts. Both stop at the first problem and report
 * it as a ReadError made by Invalid. Hashes are checked here for form and length only, not against
 * the files' data.
 */
#include "package_file/block_map.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "package_file/bundle_manifest.h"
#include "package_file/footprint.h"
#include "package_file/manifest_document.h"
#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

constexpr const char* kNamespaces[] = {"http://schemas.microsoft.com/appx/2010/blockmap",
                                       "http://schemas.microsoft.com/appx/2015/blockmap",
                                       "http://schemas.microsoft.com/appx/2017/blockmap"};
constexpr std::size_t kMaxNameCharacters = 260;
constexpr std::uint64_t kMinLfhSize = 30;
constexpr std::uint64_t kMaxLfhSize = 65536;
// A deflated file's stream ends with an empty final block of this many bytes, which no block
// map block counts.
constexpr std::uint64_t kFinalBlockBytes = 2;

ReadError Invalid(const std::string& detail) {
    return FootprintFailure(kInvalidBlockMap, detail);
}

std::optional<DigestAlgorithm> HashMethodOf(std::string_view uri) {
    if (uri == "http://www.w3.org/2001/04/xmlenc#sha256") return DigestAlgorithm::kSha256;
    if (uri == "http://www.w3.org/2001/04/xmldsig-more#sha384") return DigestAlgorithm::kSha384;
    if (uri == "http://www.w3.org/2001/04/xmlenc#sha512") return DigestAlgorithm::kSha512;
    return std::nullopt;
}

// Takes a pointer so that a missing attribute, which FindAttribute's callers here see as null,
// gives no value just as a malformed one does. The whole text must be digits: "12x", " 12" and
// "-1" are refused, and so is a number too large for 64 bits.
std::optional<std::uint64_t> Number(const std::string* text) {
    if (text == nullptr || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// "=" also gives -1, which is how Base64Decoded refuses padding anywhere but at the end of the
// last group.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64: groups of four, '=' only as the last group's padding.
std::optional<std::vector<unsigned char>> Base64Decoded(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        // "QUI=" has a padding of 1 and yields the two bytes 41 42; "QQ==" has 2 and yields the
        // single byte 41.
        const int padding = last ? (text[at + 3] == '=') + (text[at + 2] == '=') : 0;
        // Refuses a last group such as "QQ=A", where "=" is followed by a character that is not
        // padding.
        if (padding == 1 && text[at + 2] == '=') return std::nullopt;
        std::uint32_t group = 0;
        for (int i = 0; i < 4; ++i) {
            // Padded places count as zero bits, so the group is always 24 bits wide and the shifts
            // below hold for each padding.
            const int value = i >= 4 - padding ? 0 : Base64Value(text[at + i]);
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<unsigned char>(group >> 16));
        if (padding < 2) bytes.push_back(static_cast<unsigned char>(group >> 8));
        if (padding < 1) bytes.push_back(static_cast<unsigned char>(group));
    }
    return bytes;
}

// Counts the bytes that do not have the form 10xxxxxx, that is, the first byte of each UTF-8
// character. A two-byte letter therefore counts once towards the limit on names.
std::size_t CharacterCount(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Turns one File element into a BlockMapFile, or gives the first problem found. `hashSize` is the
// digest length of the map's hash method, which each decoded Hash must match exactly.
std::variant<BlockMapFile, ReadError> ParseFile(const ManifestElement& element,
                                                const std::string& ns, std::size_t hashSize) {
    BlockMapFile file;
    const std::string* name = FindAttribute(element, "Name");
    const auto size = Number(FindAttribute(element, "Size"));
    const auto lfhSize = Number(FindAttribute(element, "LfhSize"));
    if (name == nullptr || name->empty() || CharacterCount(*name) > kMaxNameCharacters)
        return Invalid("A File element has no valid Name.");
    file.name = *name;
    // Names are kept with forward slashes from here on, so that CheckBlockMap can look them up
    // among the archive's entry names. One character replaces another, so the length just checked
    // still holds.
    std::replace(file.name.begin(), file.name.end(), '\\', '/');
    if (!size || !lfhSize || *lfhSize < kMinLfhSize || *lfhSize > kMaxLfhSize)
        return Invalid("The File " + file.name + " has no valid Size or LfhSize.");
    file.size = *size;
    file.lfhSize = *lfhSize;
    for (const ManifestElement& child : element.children) {
        // Elements of a foreign namespace are skipped as extensions; an unknown element in the
        // map's own namespace is an error.
        if (child.namespaceUri != ns) continue;
        if (child.localName != "Block")
            return Invalid("The File " + file.name + " holds the unknown element " + child.name +
                           ".");
        const std::string* hash = FindAttribute(child, "Hash");
        auto decoded = hash != nullptr ? Base64Decoded(*hash) : std::nullopt;
        if (!decoded || decoded->size() != hashSize)
            return Invalid("A Block of the File " + file.name + " has no valid Hash.");
        BlockMapBlock block{std::move(*decoded), std::nullopt};
        // A missing Size stays without a value, which CheckFile accepts only for a file that is
        // not deflated. A Size that is present but unreadable is refused at once.
        if (const std::string* blockSize = FindAttribute(child, "Size")) {
            block.size = Number(blockSize);
            if (!block.size)
                return Invalid("A Block of the File " + file.name + " has no valid Size.");
        }
        file.blocks.push_back(std::move(block));
    }
    return file;
}

// Without overflow for any size a file's author claims.
std::uint64_t BlockCount(std::uint64_t size) {
    // Rounds up without adding to `size` first, which could wrap near the top of 64 bits. A size
    // of 0 needs no blocks, and one byte past a full block needs one more.
    return size / kBlockBytes + (size % kBlockBytes != 0 ? 1 : 0);
}

// Compares what the map claims with what the archive's directory records. The block count is
// tested before the sum of block sizes, so the loop below runs over a list whose length already
// fits the file.
std::optional<ReadError> CheckFile(const BlockMapFile& file, const ZipEntryRecord& entry) {
    const std::string& name = file.name;
    if (file.size != entry.uncompressedSize)
        return Invalid("The File " + name + " has the Size " + std::to_string(file.size) +
                       "; the archive holds " + std::to_string(entry.uncompressedSize) + " bytes.");
    if (file.lfhSize != entry.localHeaderSize)
        return Invalid("The File " + name + " has the LfhSize " + std::to_string(file.lfhSize) +
                       "; its local header has " + std::to_string(entry.localHeaderSize) +
                       " bytes.");
    if (file.blocks.size() != BlockCount(file.size))
        return Invalid("The File " + name + " has " + std::to_string(file.blocks.size()) +
                       " blocks; its size needs " + std::to_string(BlockCount(file.size)) + ".");
    // 8 is the zip format's number for deflate.
    const bool deflated = entry.method == 8;
    std::uint64_t total = 0;
    for (const BlockMapBlock& block : file.blocks) {
        if (block.size.has_value() != deflated)
            return Invalid("The File " + name +
                           (deflated ? " is deflated, and a block has no Size."
                                     : " is stored, and a block has a Size."));
        // Stops past the entry's size: the sum of sizes a file's author chose cannot overflow.
        if (block.size && total <= entry.compressedSize)
            total += std::min(*block.size, entry.compressedSize + 1);
    }
    // With blocks of 100 and 50 bytes, an entry of 150 or 152 compressed bytes passes and one of
    // 151 fails. A deflated empty file has no blocks and passes with an entry of 2 bytes, the
    // final block alone.
    if (deflated && total != entry.compressedSize &&
        total + kFinalBlockBytes != entry.compressedSize)
        return Invalid("The blocks of the File " + name + " have " + std::to_string(total) +
                       " bytes in the archive; its entry has " +
                       std::to_string(entry.compressedSize) + ".");
    return std::nullopt;
}

}  // namespace

std::variant<BlockMap, ReadError> ParseBlockMap(std::string_view bytes) {
    auto document = ReadManifestDocument(bytes);
    if (const auto* problem = std::get_if<ManifestProblem>(&document))
        return Invalid("Its AppxBlockMap.xml cannot be read: " + problem->reason + ".");
    const ManifestElement& root = std::get<ManifestElement>(document);
    const bool known = std::any_of(std::begin(kNamespaces), std::end(kNamespaces),
                                   [&](const char* ns) { return root.namespaceUri == ns; });
    if (root.localName != "BlockMap" || !known)
        return Invalid(
            "Its AppxBlockMap.xml has no BlockMap element of a block map namespace at "
            "its root.");
    BlockMap map;
    map.xmlNamespace = root.namespaceUri;
    const std::string* method = FindAttribute(root, "HashMethod");
    const auto algorithm = method != nullptr ? HashMethodOf(*method) : std::nullopt;
    // A missing HashMethod and an unknown one end here alike, and there is no default. This must
    // be settled before the files are read, because the method fixes the length of their hashes.
    if (!algorithm) return Invalid("Its HashMethod is none of SHA-256, SHA-384 and SHA-512.");
    map.hashMethodUri = *method;
    map.hashMethod = *algorithm;
    for (const ManifestElement& child : root.children) {
        // Compared with the root's own namespace, not with the whole list of known ones: a File
        // element from another block map namespace is skipped.
        if (child.namespaceUri != map.xmlNamespace) continue;
        if (child.localName != "File")
            return Invalid("Its BlockMap holds the unknown element " + child.name + ".");
        auto file = ParseFile(child, map.xmlNamespace, DigestSize(map.hashMethod));
        if (auto* error = std::get_if<ReadError>(&file)) return std::move(*error);
        map.files.push_back(std::move(std::get<BlockMapFile>(file)));
    }
    return map;
}

// Writes each file's entry index into `map` as it goes, so after an error the map may be only
// partly filled in.
std::optional<ReadError> CheckBlockMap(BlockMap& map, const ZipDirectory& directory,
                                       ArchiveKind kind) {
    const bool bundle = kind == ArchiveKind::kBundle;
    // Used in both directions: a listed file must satisfy it, and an archive entry that satisfies
    // it must be listed. For a bundle that is the bundle manifest alone.
    const auto listable = [bundle](const std::string& name) {
        return bundle ? SameName(name, kBundleManifestName) : !IsFootprintFile(name);
    };
    std::unordered_map<std::string, std::size_t> entries;
    for (std::size_t i = 0; i < directory.entries.size(); ++i)
        entries.emplace(FoldedName(directory.entries[i].name), i);
    std::vector<bool> listed(directory.entries.size(), false);
    for (BlockMapFile& file : map.files) {
        if (IsFootprintFile(file.name))
            return Invalid("It lists " + file.name + ", which no block map lists.");
        if (!listable(file.name))
            return Invalid("It lists " + file.name + ", which a bundle's block map does not list.");
        const auto found = entries.find(FoldedName(file.name));
        if (found == entries.end())
            return Invalid("It lists " + file.name + ", which the archive does not hold.");
        // Marks are kept per archive entry, so two spellings that fold to one name count as a
        // repeat.
        if (listed[found->second]) return Invalid("It lists " + file.name + " more than once.");
        listed[found->second] = true;
        file.entry = found->second;
        if (auto problem = CheckFile(file, directory.entries[found->second])) return problem;
    }
    // The opposite direction: an entry that the map leaves out would have no block hashes to be
    // checked by. Footprint files, and a bundle's entries other than its manifest, may be absent
    // from the map.
    for (std::size_t i = 0; i < directory.entries.size(); ++i) {
        const std::string& name = directory.entries[i].name;
        if (!listed[i] && listable(name))
            return Invalid("It does not list " + name + ", which the archive holds.");
    }
    return std::nullopt;
}

}  // namespace standin::package_file

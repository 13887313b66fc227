/*
 * Judges an archive by its directory entries alone and returns the indexes of its footprint parts.
 * CheckFootprint goes from general to specific: duplicate names, unreadable entries, missing
 * parts, then forbidden ones, and the first failure decides the error. SameName and FoldedName
 * share Lower, so comparing two names directly and comparing their folded forms give the same
 * answer; other code can use either.
 */
#include "package_file/footprint.h"

#include <algorithm>
#include <vector>

#include "package_file/bundle_manifest.h"
#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

char Lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// SameName needs equal lengths, so the tail is cut to the length of `end` first.
bool EndsWith(std::string_view text, std::string_view end) noexcept {
    return text.size() >= end.size() && SameName(text.substr(text.size() - end.size()), end);
}

// _rels/.rels, or the relationships of any part (folder/_rels/name.rels).
bool IsRelationships(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? "" : name.substr(0, slash);
    // The folder must be exactly "_rels" or end in "/_rels". In "word/_rels/doc.rels" the folder
    // has 10 characters and the one at index 4 is the slash; "my_rels/doc.rels" does not count.
    const bool inRels = folder.size() >= 5 && SameName(folder.substr(folder.size() - 5), "_rels") &&
                        (folder.size() == 5 || folder[folder.size() - 6] == '/');
    return inRels && EndsWith(name, ".rels");
}

// A piece of an interleaved part: name/[0].piece ... name/[9].last.piece.
bool IsPiece(std::string_view name) {
    std::string_view last =
        name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    // The longer ending is tested first because it also ends in ".piece". "[9].last.piece" loses
    // 11 characters and leaves "[9]"; cutting just 6 would leave "[9].last", which fails the
    // bracket test.
    if (EndsWith(last, ".last.piece"))
        last.remove_suffix(11);
    else if (EndsWith(last, ".piece"))
        last.remove_suffix(6);
    else
        return false;
    // Three characters at least, so that the brackets hold one digit or more and "[]" is no piece.
    if (last.size() < 3 || last.front() != '[' || last.back() != ']') return false;
    return std::all_of(last.begin() + 1, last.end() - 1,
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string FoldedName(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), Lower);
    return folded;
}

bool IsFootprintFile(std::string_view name) noexcept {
    return SameName(name, kBlockMapName) || SameName(name, kContentTypesName) ||
           SameName(name, kSignatureName) || SameName(name, kCatalogName);
}

std::variant<FootprintParts, ReadError> CheckFootprint(const ZipDirectory& directory,
                                                       const std::string& path, ArchiveKind kind) {
    const bool bundle = kind == ArchiveKind::kBundle;
    const std::string_view manifestName = bundle ? kBundleManifestName : kManifestName;
    const std::string what = bundle ? "The bundle" : "The package";
    const std::vector<ZipEntryRecord>& entries = directory.entries;

    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const ZipEntryRecord& entry : entries) names.push_back(FoldedName(entry.name));
    // Sorting the folded names puts equal ones side by side, so one pass finds "A.txt" beside
    // "a.TXT". The message therefore shows the name in lower case.
    std::sort(names.begin(), names.end());
    if (const auto twice = std::adjacent_find(names.begin(), names.end()); twice != names.end())
        return ArchiveFailure(path, kZipDuplicateName,
                              "It holds more than one entry named " + Quoted(*twice) + ".");
    for (const ZipEntryRecord& entry : entries) {
        // Bit 0 of a zip entry's flags marks it as encrypted.
        if ((entry.flags & 0x0001) != 0)
            return ArchiveFailure(path, kZipUnsupportedArchive,
                                  "Its entry " + Quoted(entry.name) + " is encrypted.");
        // Method 0 is stored and 8 is deflate.
        if (entry.method != 0 && entry.method != 8)
            return ArchiveFailure(path, kZipUnsupportedArchive,
                                  "Its entry " + Quoted(entry.name) +
                                      " is compressed by a method other than deflate.");
    }

    // Optional, unlike the fields of FootprintParts, because index 0 is a valid position and could
    // not be told from "not found".
    std::optional<std::size_t> manifest;
    std::optional<std::size_t> blockMap;
    FootprintParts parts;
    // Duplicates were refused above, so each of these names matches at most one entry and no index
    // is overwritten.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (SameName(name, manifestName)) manifest = i;
        if (SameName(name, kBlockMapName)) blockMap = i;
        if (SameName(name, kContentTypesName)) parts.contentTypes = i;
        if (SameName(name, kSignatureName)) parts.signature = i;
        if (SameName(name, kCatalogName)) parts.catalog = i;
    }
    if (!manifest)
        return FootprintFailure(kMissingRequiredFile,
                                what + " has no " + std::string(manifestName) + ".");
    if (!blockMap)
        return FootprintFailure(kMissingRequiredFile, what + " has no AppxBlockMap.xml.");
    // A catalog requires a signature, but a signature may stand without a catalog, and both may be
    // absent.
    if (parts.catalog && !parts.signature)
        return FootprintFailure(kMissingRequiredFile,
                                what +
                                    " has AppxMetadata/CodeIntegrity.cat but no "
                                    "AppxSignature.p7x.");
    for (const ZipEntryRecord& entry : entries) {
        if (IsRelationships(entry.name))
            return FootprintFailure(kRelationshipsNotAllowed,
                                    "It holds " + Quoted(entry.name) + ".");
        if (IsPiece(entry.name))
            return FootprintFailure(kInterleavingNotAllowed,
                                    "It holds " + Quoted(entry.name) + ".");
    }
    // Both are known to be set here. The indexes refer to directory.entries and hold only while
    // that vector keeps its order.
    parts.manifest = *manifest;
    parts.blockMap = *blockMap;
    return parts;
}

}  // namespace standin::package_file

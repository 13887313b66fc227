/*
 * Checks [Content_Types].xml in two passes. The first reads the XML tree, validates each Default
 * and Override and collects their folded keys in two sets; the second looks up every archive entry
 * in those sets. Names are folded with FoldedName on both sides, so the lookup disregards ASCII
 * case. The first failure found is returned, with its own code for a bad or repeated key.
 */
#include "package_file/content_types.h"

#include <algorithm>
#include <set>
#include <string>

#include "package_file/footprint.h"
#include "package_file/manifest_document.h"
#include "package_file/read_error.h"

namespace standin::package_file {
namespace {

constexpr char kContentTypesNamespace[] =
    "http://schemas.openxmlformats.org/package/2006/content-types";

// type/subtype, each a non-empty token, parameters allowed after them.
bool IsMediaType(std::string_view type) {
    // For "text/xml; charset=utf-8" the slash is at 4 and `end` at 8, so the space at 9 belongs to
    // the parameters and is allowed. Without a semicolon, `end` is the length of the string.
    const std::size_t slash = type.find('/');
    const std::size_t end = std::min(type.find(';'), type.size());
    return slash != std::string_view::npos && slash > 0 && slash + 1 < end &&
           type.find_first_of(" \t/", slash + 1) >= end;
}

// Empty when the last segment has no dot: "a.b/c" gives nothing, since its dot lies in a folder
// name, while "x.tar.GZ" gives "gz".
std::string Extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return FoldedName(name.substr(dot + 1));
}

ReadError Nonconforming(const std::string& detail) {
    return FootprintFailure(kNonconformingContentTypesXml, detail);
}

}  // namespace

std::optional<ReadError> CheckContentTypes(std::string_view bytes, const ZipDirectory& directory) {
    auto document = ReadManifestDocument(bytes);
    if (const auto* problem = std::get_if<ManifestProblem>(&document))
        return FootprintFailure(kInvalidContentTypeXml,
                                "Its [Content_Types].xml cannot be read: " + problem->reason + ".");
    const ManifestElement& types = std::get<ManifestElement>(document);
    if (types.localName != "Types" || types.namespaceUri != kContentTypesNamespace)
        return Nonconforming(
            "Its [Content_Types].xml has no Types element of the content types "
            "namespace at its root.");

    std::set<std::string> defaults;
    std::set<std::string> overrides;
    for (const ManifestElement& entry : types.children) {
        // Elements of other namespaces are skipped, whereas an unknown element of this namespace
        // is refused below.
        if (entry.namespaceUri != kContentTypesNamespace) continue;
        const bool isDefault = entry.localName == "Default";
        if (!isDefault && entry.localName != "Override")
            return Nonconforming("Its [Content_Types].xml holds the unknown element " + entry.name +
                                 ".");
        // The key attribute depends on the element: Extension for a Default, PartName for an
        // Override.
        const std::string* key = FindAttribute(entry, isDefault ? "Extension" : "PartName");
        const std::string* type = FindAttribute(entry, "ContentType");
        if (key == nullptr || type == nullptr)
            return Nonconforming(
                "An " + entry.name + " element of its [Content_Types].xml lacks " +
                (key == nullptr ? (isDefault ? "Extension" : "PartName") : "ContentType") + ".");
        if (!IsMediaType(*type)) return Nonconforming("\"" + *type + "\" is no content type.");
        if (isDefault) {
            // The extension is given without its dot, as Extension returns it; "png" passes and
            // ".png" does not.
            if (key->empty() || key->find_first_of("./\\") != std::string::npos)
                return FootprintFailure(kInvalidDefaultExtension,
                                        "The extension \"" + *key + "\" is not valid.");
            // insert reports false for a key already present, so "PNG" after "png" counts as a
            // repeat.
            if (!defaults.insert(FoldedName(*key)).second)
                return FootprintFailure(kDuplicateDefaultExtension,
                                        "The extension \"" + *key + "\" has more than one.");
        } else {
            // A part name is absolute and names a file: "/a" is the shortest accepted, and a
            // trailing slash would name a folder.
            if (key->size() < 2 || key->front() != '/' || key->back() == '/')
                return FootprintFailure(kInvalidOverridePartName,
                                        "The part name \"" + *key + "\" is not valid.");
            if (!overrides.insert(FoldedName(*key)).second)
                return FootprintFailure(kDuplicateOverridePart,
                                        "The part \"" + *key + "\" is overridden more than once.");
        }
    }

    for (const ZipEntryRecord& entry : directory.entries) {
        if (SameName(entry.name, kContentTypesName)) continue;
        // Entry names carry no leading slash but part names do, so one is added before the lookup.
        // An Override is enough by itself, whatever the extension.
        if (overrides.count(FoldedName("/" + entry.name)) != 0) continue;
        const std::string extension = Extension(entry.name);
        if (!extension.empty() && defaults.count(extension) != 0) continue;
        return Nonconforming("The part /" + entry.name + " has no content type.");
    }
    return std::nullopt;
}

}  // namespace standin::package_file

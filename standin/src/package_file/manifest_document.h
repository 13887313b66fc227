// The manifest as its rules read it, whichever XML parser read the file: elements with their
// resolved namespace, attributes and own character data, down to the depth the rules look at.
// Each host has a front end that turns the manifest's bytes into this tree.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace standin::package_file {

struct ManifestProblem {
    std::string reason;  // a sentence without the final period
};

struct ManifestElement {
    std::string name;  // as written, with its prefix: messages quote it
    std::string localName;
    std::string namespaceUri;
    std::vector<std::pair<std::string, std::string>> attributes;  // names as written, in order
    std::string text;                                             // its own character data
    std::vector<ManifestElement> children;
};

// The value of the element's attribute `name` as written (the first, if repeated); null if none.
inline const std::string* FindAttribute(const ManifestElement& element, std::string_view name) {
    for (const auto& [attribute, value] : element.attributes)
        if (attribute == name) return &value;
    return nullptr;
}

// Package > Applications > Application > Extensions > Extension > Protocol is the deepest
// path the rules read; deeper elements are not kept, so nesting costs neither memory nor
// recursion.
inline constexpr int kMaxManifestDepth = 6;

// Builds the tree from a parser's events, in document order. Texts are UTF-8.
class ManifestTreeBuilder {
public:
    void StartElement(std::string name, std::string localName, std::string namespaceUri);
    // An attribute of the element started last.
    void AddAttribute(std::string name, std::string value);
    void AddText(std::string_view text);
    void EndElement();
    // The root element, or the problem of a document without exactly one.
    std::variant<ManifestElement, ManifestProblem> Finish();

private:
    bool Kept() const noexcept { return depth_ <= kMaxManifestDepth && !open_.empty(); }

    std::vector<ManifestElement> roots_;
    std::vector<ManifestElement*> open_;  // the kept elements from the root to the current one
    int depth_ = 0;                       // of the current element, kept or not; 0: none open
};

// The host's XML front end: parses the manifest bytes (UTF-8, or UTF-16 with its byte order
// mark) into the tree. Refuses malformed XML and any document type declaration (the
// platform's manifests have none, and entities are not expanded).
std::variant<ManifestElement, ManifestProblem> ReadManifestDocument(std::string_view bytes);

}  // namespace standin::package_file

/*
 * Builds the manifest tree from start, attribute, text and end events. `depth_` counts every open
 * element while `open_` holds only the kept ones, so events below the depth limit are counted but
 * leave no trace in the tree.
 */
#include "package_file/manifest_document.h"

namespace standin::package_file {

void ManifestTreeBuilder::StartElement(std::string name, std::string localName,
                                       std::string namespaceUri) {
    ++depth_;
    if (depth_ > kMaxManifestDepth) return;
    ManifestElement element{
        std::move(name), std::move(localName), std::move(namespaceUri), {}, {}, {}};
    // Appending moves only earlier siblings, which are closed: the open path stays valid.
    std::vector<ManifestElement>& siblings = open_.empty() ? roots_ : open_.back()->children;
    siblings.push_back(std::move(element));
    open_.push_back(&siblings.back());
}

void ManifestTreeBuilder::AddAttribute(std::string name, std::string value) {
    if (Kept()) open_.back()->attributes.emplace_back(std::move(name), std::move(value));
}

void ManifestTreeBuilder::AddText(std::string_view text) {
    // Text inside a dropped element is dropped as well, not added to its nearest kept ancestor.
    if (Kept()) open_.back()->text.append(text);
}

void ManifestTreeBuilder::EndElement() {
    if (depth_ == 0) return;
    // Only a kept element was pushed, so only a kept one is popped; otherwise `open_` would lose
    // an ancestor.
    if (depth_ <= kMaxManifestDepth) open_.pop_back();
    --depth_;
}

std::variant<ManifestElement, ManifestProblem> ManifestTreeBuilder::Finish() {
    if (roots_.size() > 1) return ManifestProblem{"the document has more than one root element"};
    if (roots_.empty()) return ManifestProblem{"the document has no root element"};
    // These pointers lead into `roots_`, whose element is moved out below.
    open_.clear();
    depth_ = 0;
    return std::move(roots_.front());
}

}  // namespace standin::package_file

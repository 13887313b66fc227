// The manifest's XML front end on hosts with pugixml.
#include <pugixml.hpp>

#include <string>

#include "package_file/manifest_document.h"

namespace standin::package_file {
namespace {

// "uap:Extension" gives "Extension"; a name without a colon is returned whole.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of an element: the nearest declaration of its prefix (or of the
// default namespace) on it or an ancestor.
std::string_view NamespaceOf(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    // "uap:Protocol" is looked up as "xmlns:uap", a name without a prefix as "xmlns".
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    // The climb ends at the document node, which is not an element. A prefix declared nowhere
    // gives an empty namespace, which is no error here.
    for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent()) {
        const pugi::xml_attribute attribute = node.attribute(declaration.c_str());
        if (attribute) return attribute.value();
    }
    return {};
}

// Any document type declaration, wherever the parser put it.
bool HasDoctype(const pugi::xml_document& document) {
    // Walks in document order without recursion, because this runs on the full tree, before any
    // depth limit applies: first down to a child, else up to the nearest node with a next sibling.
    // Climbing past the document node gives an empty node and ends the loop.
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_doctype) return true;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) node = node.parent();
        if (node) node = node.next_sibling();
    }
    return false;
}

// Recursion bounded by kMaxManifestDepth: the builder keeps nothing deeper.
void Feed(const pugi::xml_node& element, int depth, ManifestTreeBuilder& builder) {
    builder.StartElement(element.name(), std::string(LocalName(element.name())),
                         std::string(NamespaceOf(element)));
    // Attributes go in before the children, since the builder gives them to the innermost open
    // element.
    for (const pugi::xml_attribute attribute : element.attributes())
        builder.AddAttribute(attribute.name(), attribute.value());
    for (const pugi::xml_node child : element.children()) {
        // The pieces of text around child elements are joined: "a<b/>c" gives the text "ac". Other
        // nodes, such as comments, are passed over.
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            builder.AddText(child.value());
        else if (child.type() == pugi::node_element && depth < kMaxManifestDepth)
            Feed(child, depth + 1, builder);
    }
    builder.EndElement();
}

}  // namespace

std::variant<ManifestElement, ManifestProblem> ReadManifestDocument(std::string_view bytes) {
    pugi::xml_document document;
    // parse_default alone drops document type declarations; parse_doctype keeps them as nodes, so
    // that HasDoctype can find them.
    const pugi::xml_parse_result parsed = document.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed)
        return ManifestProblem{std::string("the XML is malformed (") + parsed.description() +
                               " at offset " + std::to_string(parsed.offset) + ")"};
    if (HasDoctype(document))
        return ManifestProblem{"the document has a document type declaration"};

    ManifestTreeBuilder builder;
    // The root has depth 1. Each top-level element is fed, so that Finish can refuse a second
    // root.
    for (const pugi::xml_node node : document.children())
        if (node.type() == pugi::node_element) Feed(node, 1, builder);
    return builder.Finish();
}

}  // namespace standin::package_file

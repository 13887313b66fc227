#include "package_file/manifest_parser.h"

#include <pugixml.hpp>

#include <initializer_list>
#include <optional>

#include "package_file/identity_text.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

constexpr std::size_t kMaxPublisherLength = 8192;

// A value from the file, quoted for a message and cut short: the file decides its length.
std::string Quoted(std::string_view value) {
    constexpr std::size_t kShown = 64;
    if (value.size() <= kShown) return "\"" + std::string(value) + "\"";
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(value.substr(0, cut)) + "...\"";
}

// The problem found first; parsing stops there.
class Problem {
public:
    explicit Problem(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

std::string_view LocalName(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of an element: the nearest declaration of its prefix (or of the
// default namespace) on it or an ancestor.
std::string_view NamespaceOf(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    const std::string declaration =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent()) {
        const pugi::xml_attribute attribute = node.attribute(declaration.c_str());
        if (attribute) return attribute.value();
    }
    return {};
}

bool Is(const pugi::xml_node& node, std::initializer_list<std::string_view> namespaces,
        std::string_view localName) {
    if (node.type() != pugi::node_element || LocalName(node) != localName) return false;
    const std::string_view ns = NamespaceOf(node);
    for (const std::string_view candidate : namespaces)
        if (candidate == ns) return true;
    return false;
}

// An unqualified attribute; a repeated one is refused rather than picked.
std::optional<std::string_view> Attribute(const pugi::xml_node& element, const char* name) {
    std::optional<std::string_view> value;
    for (const pugi::xml_attribute attribute : element.attributes()) {
        if (std::string_view(attribute.name()) != name) continue;
        if (value)
            throw Problem(std::string("the attribute ") + name + " of " + element.name() +
                          " is repeated");
        value = attribute.value();
    }
    return value;
}

std::string_view RequiredAttribute(const pugi::xml_node& element, const char* name) {
    const auto value = Attribute(element, name);
    if (!value) throw Problem(std::string(element.name()) + " has no " + name + " attribute");
    return *value;
}

std::u16string PackageName(const pugi::xml_node& element) {
    const std::string_view name = RequiredAttribute(element, "Name");
    if (!IsValidPackageName(name))
        throw Problem("the Name " + Quoted(name) + " of " + element.name() +
                      " is not a valid package name");
    return Utf16(name);
}

std::u16string Publisher(const pugi::xml_node& element) {
    std::u16string publisher = Utf16(RequiredAttribute(element, "Publisher"));
    if (publisher.empty() || publisher.size() > kMaxPublisherLength)
        throw Problem(std::string("the Publisher of ") + element.name() + " must have 1 to " +
                      std::to_string(kMaxPublisherLength) + " characters");
    return publisher;
}

std::uint64_t Version(const pugi::xml_node& element, const char* attribute) {
    const std::string_view text = RequiredAttribute(element, attribute);
    const auto version = ParseVersion(text);
    if (!version)
        throw Problem(std::string("the ") + attribute + " " + Quoted(text) + " of " +
                      element.name() + " is not a version Major.Minor.Build.Revision");
    return *version;
}

template <class Visit>
void ForEachChild(const pugi::xml_node& parent, std::initializer_list<std::string_view> namespaces,
                  std::string_view localName, Visit visit) {
    for (const pugi::xml_node child : parent.children())
        if (Is(child, namespaces, localName)) visit(child);
}

pugi::xml_node OnlyChild(const pugi::xml_node& parent, std::string_view ns,
                         std::string_view localName, bool required) {
    pugi::xml_node found;
    ForEachChild(parent, {ns}, localName, [&](const pugi::xml_node& child) {
        if (found)
            throw Problem(std::string(parent.name()) + " has more than one " +
                          std::string(localName));
        found = child;
    });
    if (!found && required)
        throw Problem(std::string(parent.name()) + " has no " + std::string(localName));
    return found;
}

void ReadIdentity(const pugi::xml_node& identity, PackageManifest& manifest) {
    manifest.name = PackageName(identity);
    manifest.publisher = Publisher(identity);
    manifest.version = Version(identity, "Version");
    if (const auto architecture = Attribute(identity, "ProcessorArchitecture")) {
        const auto code = ParseArchitecture(*architecture);
        if (!code)
            throw Problem("the ProcessorArchitecture " + Quoted(*architecture) + " is not known");
        manifest.processorArchitecture = *code;
    }
    if (const auto resourceId = Attribute(identity, "ResourceId")) {
        if (!IsValidResourceId(*resourceId))
            throw Problem("the ResourceId " + Quoted(*resourceId) + " is not a valid resource id");
        manifest.resourceId = Utf16(*resourceId);
    }
}

bool ReadFramework(const pugi::xml_node& package, std::string_view ns) {
    const pugi::xml_node properties = OnlyChild(package, ns, "Properties", false);
    if (!properties) return false;
    const pugi::xml_node framework = OnlyChild(properties, ns, "Framework", false);
    if (!framework) return false;
    std::string_view value = framework.child_value();
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    value = first == std::string_view::npos
                ? std::string_view{}
                : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    throw Problem("Framework must be true or false, not " + Quoted(value));
}

void ReadDependencies(const pugi::xml_node& package, std::string_view ns,
                      PackageManifest& manifest) {
    ForEachChild(package, {ns}, "Dependencies", [&](const pugi::xml_node& dependencies) {
        ForEachChild(dependencies, {ns}, "PackageDependency", [&](const pugi::xml_node& node) {
            manifest.dependencies.push_back(
                {PackageName(node), Publisher(node), Version(node, "MinVersion")});
        });
    });
}

void ReadProtocols(const pugi::xml_node& package, std::string_view ns, PackageManifest& manifest) {
    const auto extensionNamespaces = {ns, kUapNamespace};
    ForEachChild(package, {ns}, "Applications", [&](const pugi::xml_node& applications) {
        ForEachChild(applications, {ns}, "Application", [&](const pugi::xml_node& application) {
            ForEachChild(application, {ns}, "Extensions", [&](const pugi::xml_node& extensions) {
                ForEachChild(extensions, extensionNamespaces, "Extension",
                             [&](const pugi::xml_node& extension) {
                                 if (Attribute(extension, "Category") != "windows.protocol") return;
                                 ForEachChild(extension, extensionNamespaces, "Protocol",
                                              [&](const pugi::xml_node& protocol) {
                                                  const std::string_view name =
                                                      RequiredAttribute(protocol, "Name");
                                                  if (!IsValidProtocolName(name))
                                                      throw Problem("the Protocol Name " +
                                                                    Quoted(name) +
                                                                    " is not a URI scheme");
                                                  manifest.protocols.push_back(Utf16(name));
                                              });
                             });
            });
        });
    });
}

// Any document type declaration, wherever the parser put it.
bool HasDoctype(const pugi::xml_document& document) {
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

pugi::xml_node RootElement(const pugi::xml_document& document) {
    pugi::xml_node root;
    for (const pugi::xml_node node : document.children()) {
        if (node.type() != pugi::node_element) continue;
        if (root) throw Problem("the document has more than one root element");
        root = node;
    }
    if (!root) throw Problem("the document has no root element");
    return root;
}

PackageManifest Parse(std::string_view bytes) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed)
        throw Problem(std::string("the XML is malformed (") + parsed.description() + " at offset " +
                      std::to_string(parsed.offset) + ")");
    if (HasDoctype(document)) throw Problem("the document has a document type declaration");

    const pugi::xml_node package = RootElement(document);
    if (LocalName(package) != "Package") throw Problem("the root element is not Package");
    const std::string_view ns = NamespaceOf(package);
    if (ns != kFoundationNamespace && ns != kFoundation2010Namespace)
        throw Problem("Package is not in a known manifest namespace");

    PackageManifest manifest;
    ReadIdentity(OnlyChild(package, ns, "Identity", true), manifest);
    manifest.isFramework = ReadFramework(package, ns);
    ReadDependencies(package, ns, manifest);
    ReadProtocols(package, ns, manifest);
    return manifest;
}

}  // namespace

std::variant<PackageManifest, ManifestProblem> ParseManifest(std::string_view bytes) {
    try {
        return Parse(bytes);
    } catch (const Problem& problem) {
        return ManifestProblem{problem.reason()};
    }
}

}  // namespace standin::package_file

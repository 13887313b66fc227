/*
 * Turns the bytes of a manifest into a PackageManifest. ParseManifest has the front end build the
 * element tree, and Read then walks it from the root, taking identity, framework flag,
 * dependencies and protocols in that order. The helpers throw Problem at the first broken rule,
 * and ParseManifest catches it and returns it as a ManifestProblem. Elements are matched by local
 * name and namespace; those the readers do not ask for are ignored.
 */
#include "package_file/manifest_parser.h"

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
    // value[64] is the first byte left out. If it continues a UTF-8 character, the cut moves back
    // to that character's first byte: one that fills bytes 63 to 65 is dropped whole, and 63 bytes
    // are shown.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + std::string(value.substr(0, cut)) + "...\"";
}

// The problem found first; reading stops there.
class Problem {
public:
    explicit Problem(std::string reason) : reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// Compares the resolved namespace, not the prefix, so a manifest may bind any prefix to a
// namespace.
bool Is(const ManifestElement& element, std::initializer_list<std::string_view> namespaces,
        std::string_view localName) {
    if (element.localName != localName) return false;
    for (const std::string_view candidate : namespaces)
        if (candidate == element.namespaceUri) return true;
    return false;
}

// An unqualified attribute; a repeated one is refused rather than picked.
std::optional<std::string_view> Attribute(const ManifestElement& element, const char* name) {
    std::optional<std::string_view> value;
    for (const auto& [attributeName, attributeValue] : element.attributes) {
        // Names are compared as written, so a prefixed attribute such as "x:Name" does not count
        // as "Name".
        if (attributeName != name) continue;
        if (value)
            throw Problem(std::string("the attribute ") + name + " of " + element.name +
                          " is repeated");
        value = attributeValue;
    }
    // No value means the attribute is absent; a present but empty one gives an empty view. The
    // view points into the element.
    return value;
}

std::string_view RequiredAttribute(const ManifestElement& element, const char* name) {
    const auto value = Attribute(element, name);
    if (!value) throw Problem(element.name + " has no " + name + " attribute");
    return *value;
}

std::u16string PackageName(const ManifestElement& element) {
    const std::string_view name = RequiredAttribute(element, "Name");
    if (!IsValidPackageName(name))
        throw Problem("the Name " + Quoted(name) + " of " + element.name +
                      " is not a valid package name");
    return Utf16(name);
}

std::u16string Publisher(const ManifestElement& element) {
    std::u16string publisher = Utf16(RequiredAttribute(element, "Publisher"));
    // Measured after the conversion, so the limit counts UTF-16 units and not the bytes of the
    // file.
    if (publisher.empty() || publisher.size() > kMaxPublisherLength)
        throw Problem("the Publisher of " + element.name + " must have 1 to " +
                      std::to_string(kMaxPublisherLength) + " characters");
    return publisher;
}

// The attribute is a parameter because Identity carries "Version" and a dependency "MinVersion".
std::uint64_t Version(const ManifestElement& element, const char* attribute) {
    const std::string_view text = RequiredAttribute(element, attribute);
    const auto version = ParseVersion(text);
    if (!version)
        throw Problem(std::string("the ") + attribute + " " + Quoted(text) + " of " + element.name +
                      " is not a version Major.Minor.Build.Revision");
    return *version;
}

template <class Visit>
void ForEachChild(const ManifestElement& parent, std::initializer_list<std::string_view> namespaces,
                  std::string_view localName, Visit visit) {
    // Visits direct children only, in document order; finding none is no error.
    for (const ManifestElement& child : parent.children)
        if (Is(child, namespaces, localName)) visit(child);
}

// Returns a pointer into `parent`, null only when the child is absent and not required. A second
// match is refused even for an optional child, so the result never depends on which one came
// first.
const ManifestElement* OnlyChild(const ManifestElement& parent, std::string_view ns,
                                 std::string_view localName, bool required) {
    const ManifestElement* found = nullptr;
    ForEachChild(parent, {ns}, localName, [&](const ManifestElement& child) {
        if (found != nullptr)
            throw Problem(parent.name + " has more than one " + std::string(localName));
        found = &child;
    });
    if (found == nullptr && required)
        throw Problem(parent.name + " has no " + std::string(localName));
    return found;
}

void ReadIdentity(const ManifestElement& identity, PackageManifest& manifest) {
    manifest.name = PackageName(identity);
    manifest.publisher = Publisher(identity);
    manifest.version = Version(identity, "Version");
    // Optional, like ResourceId below: when absent, the field keeps the value PackageManifest
    // starts with. When present it must be valid, so an empty ProcessorArchitecture is refused,
    // whereas an empty ResourceId passes.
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

bool ReadFramework(const ManifestElement& package, std::string_view ns) {
    const ManifestElement* properties = OnlyChild(package, ns, "Properties", false);
    // A package that leaves out Properties or Framework is not a framework.
    if (properties == nullptr) return false;
    const ManifestElement* framework = OnlyChild(*properties, ns, "Framework", false);
    if (framework == nullptr) return false;
    std::string_view value = framework->text;
    // Strips the white space around the value: in "  true\n" the first kept character is at 2 and
    // the last at 5, which gives a length of 4. A text of white space alone becomes empty and is
    // refused below. The comparison is exact, so "True" is refused too.
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    value = first == std::string_view::npos
                ? std::string_view{}
                : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    throw Problem("Framework must be true or false, not " + Quoted(value));
}

void ReadDependencies(const ManifestElement& package, std::string_view ns,
                      PackageManifest& manifest) {
    ForEachChild(package, {ns}, "Dependencies", [&](const ManifestElement& dependencies) {
        ForEachChild(dependencies, {ns}, "PackageDependency", [&](const ManifestElement& node) {
            // The braces evaluate from left to right, so with several bad attributes the name is
            // reported first, then the publisher, then the version. Entries are added in document
            // order, and repeated ones are kept.
            manifest.dependencies.push_back(
                {PackageName(node), Publisher(node), Version(node, "MinVersion")});
        });
    });
}

void ReadProtocol(const ManifestElement& protocol, PackageManifest& manifest) {
    const std::string_view name = RequiredAttribute(protocol, "Name");
    if (!IsValidProtocolName(name))
        throw Problem("the Protocol Name " + Quoted(name) + " is not a URI scheme");
    manifest.protocols.push_back(Utf16(name));
}

void ReadProtocols(const ManifestElement& package, std::string_view ns, PackageManifest& manifest) {
    // Extension and Protocol may be in the package's own namespace or in the uap one; the elements
    // around them must be in the package's own.
    const auto extensionNamespaces = {ns, kUapNamespace};
    ForEachChild(package, {ns}, "Applications", [&](const ManifestElement& applications) {
        ForEachChild(applications, {ns}, "Application", [&](const ManifestElement& application) {
            ForEachChild(application, {ns}, "Extensions", [&](const ManifestElement& extensions) {
                ForEachChild(extensions, extensionNamespaces, "Extension",
                             [&](const ManifestElement& extension) {
                                 // An extension without a Category compares unequal as well, so it
                                 // is skipped and not reported.
                                 if (Attribute(extension, "Category") != "windows.protocol") return;
                                 ForEachChild(extension, extensionNamespaces, "Protocol",
                                              [&](const ManifestElement& protocol) {
                                                  ReadProtocol(protocol, manifest);
                                              });
                             });
            });
        });
    });
}

PackageManifest Read(const ManifestElement& package) {
    if (package.localName != "Package") throw Problem("the root element is not Package");
    // The root's namespace becomes the one expected of its children, so a child in the other
    // foundation namespace is not recognised.
    const std::string_view ns = package.namespaceUri;
    if (ns != kFoundationNamespace && ns != kFoundation2010Namespace)
        throw Problem("Package is not in a known manifest namespace");

    PackageManifest manifest;
    // OnlyChild throws when a required child is missing, so the pointer is not null here.
    ReadIdentity(*OnlyChild(package, ns, "Identity", true), manifest);
    manifest.isFramework = ReadFramework(package, ns);
    ReadDependencies(package, ns, manifest);
    ReadProtocols(package, ns, manifest);
    return manifest;
}

}  // namespace

std::variant<PackageManifest, ManifestProblem> ParseManifest(std::string_view bytes) {
    auto document = ReadManifestDocument(bytes);
    // A problem found by the front end is passed on unchanged, before any manifest rule is
    // applied.
    if (auto* problem = std::get_if<ManifestProblem>(&document)) return std::move(*problem);
    try {
        // `document` has to stay alive during this call, because the readers work on views and
        // pointers into its tree.
        return Read(std::get<ManifestElement>(document));
    } catch (const Problem& problem) {
        return ManifestProblem{problem.reason()};
    }
}

}  // namespace standin::package_file

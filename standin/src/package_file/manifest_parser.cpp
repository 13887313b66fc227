/*
 * Turns the manifest's element tree into a PackageManifest and stops at the first rule that is
 * broken. ParseManifest gets the tree from ReadManifestDocument, then Read walks it from the root:
 * identity, the two flags, dependencies, protocols. The helpers report a broken rule by throwing
 * Problem, which ParseManifest catches and returns as a value. Identity has to come before the
 * dependencies, because a main package without its own Publisher takes the one already stored in
 * the manifest. Elements are matched by resolved namespace, whatever their prefix; attribute names
 * are kept as written, so prefixed ones are resolved through PrefixNamespace.
 */
#include "package_file/manifest_parser.h"

#include <initializer_list>
#include <optional>

#include "package_file/identity_text.h"
#include "package_file/quoted_value.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

// Compared with the size of a UTF-16 string, so the limit counts code units: a character outside
// the basic plane uses up two.
constexpr std::size_t kMaxPublisherLength = 8192;

// The problem found first; reading stops there.
class Problem {
public:
    enum Kind { kMalformed, kSchemaRule };
    explicit Problem(std::string reason, Kind kind = kMalformed)
        : reason_(std::move(reason)), kind_(kind) {}
    ManifestProblem Reported() const { return {reason_, kind_ == kSchemaRule}; }
    // A copy with the same reason, so a problem can change its kind on the way up while its
    // message stays as first worded.
    Problem AsSchemaRule() const { return Problem(reason_, kSchemaRule); }

private:
    std::string reason_;
    Kind kind_;
};

// The namespaces are alternatives, and one match is enough. The prefix plays no part, so two
// documents that bind different prefixes to one namespace read alike.
bool Is(const ManifestElement& element, std::initializer_list<std::string_view> namespaces,
        std::string_view localName) {
    if (element.localName != localName) return false;
    for (const std::string_view candidate : namespaces)
        if (candidate == element.namespaceUri) return true;
    return false;
}

// An unqualified attribute; a repeated one is refused rather than picked.
std::optional<std::string_view> Attribute(const ManifestElement& element, const char* name) {
    // The view points into the element's own strings and is good only while the tree lives;
    // callers convert what they keep. Names are compared as written, so asking for "Publisher"
    // does not find "uap4:Publisher".
    std::optional<std::string_view> value;
    for (const auto& [attributeName, attributeValue] : element.attributes) {
        if (attributeName != name) continue;
        if (value)
            throw Problem(std::string("the attribute ") + name + " of " + element.name +
                          " is repeated");
        value = attributeValue;
    }
    return value;
}

// Only absence is refused here. An attribute that is present but empty passes, so a caller that
// needs text has to check for it.
std::string_view RequiredAttribute(const ManifestElement& element, const char* name) {
    const auto value = Attribute(element, name);
    if (!value) throw Problem(element.name + " has no " + name + " attribute");
    return *value;
}

std::u16string PackageName(const ManifestElement& element) {
    const std::string_view name = RequiredAttribute(element, "Name");
    if (!IsValidPackageName(name))
        throw Problem("the Name " + QuotedValue(name) + " of " + element.name +
                      " is not a valid package name");
    return Utf16(name);
}

std::u16string Publisher(const ManifestElement& element) {
    // The length is checked after the conversion because the limit applies to the UTF-16 form,
    // which is also the form that is stored.
    std::u16string publisher = Utf16(RequiredAttribute(element, "Publisher"));
    if (publisher.empty() || publisher.size() > kMaxPublisherLength)
        throw Problem("the Publisher of " + element.name + " must have 1 to " +
                      std::to_string(kMaxPublisherLength) + " characters");
    return publisher;
}

std::uint64_t Version(const ManifestElement& element, const char* attribute) {
    const std::string_view text = RequiredAttribute(element, attribute);
    const auto version = ParseVersion(text);
    if (!version)
        throw Problem(std::string("the ") + attribute + " " + QuotedValue(text) + " of " +
                      element.name + " is not a version Major.Minor.Build.Revision");
    return *version;
}

// A version the schema bounds further: its Major part is not 0.
std::uint64_t VersionFromOne(const ManifestElement& element, const char* attribute) {
    const std::uint64_t version = Version(element, attribute);
    if ((version >> 48) == 0)
        throw Problem(
            std::string("the ") + attribute + " of " + element.name + " has the major version 0",
            Problem::kSchemaRule);
    return version;
}

// Visits direct children only, in document order. There is no return value to stop the walk; a
// visitor ends it early by throwing.
template <class Visit>
void ForEachChild(const ManifestElement& parent, std::initializer_list<std::string_view> namespaces,
                  std::string_view localName, Visit visit) {
    for (const ManifestElement& child : parent.children)
        if (Is(child, namespaces, localName)) visit(child);
}

// With `required` set the result is not null, since absence throws; without it the caller must
// test for null. The pointer refers into the parent's children and stays good as long as the tree
// is not changed.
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
    // The package's own version may have the major part 0, unlike the versions of its
    // dependencies, which go through VersionFromOne.
    manifest.version = Version(identity, "Version");
    // An absent attribute leaves the manifest's initial value in place; only one that is present
    // but unknown is a problem.
    if (const auto architecture = Attribute(identity, "ProcessorArchitecture")) {
        const auto code = ParseArchitecture(*architecture);
        if (!code)
            throw Problem("the ProcessorArchitecture " + QuotedValue(*architecture) +
                          " is not known");
        manifest.processorArchitecture = *code;
    }
    // An empty ResourceId is accepted, as the valid length starts at 0.
    if (const auto resourceId = Attribute(identity, "ResourceId")) {
        if (!IsValidResourceId(*resourceId))
            throw Problem("the ResourceId " + QuotedValue(*resourceId) +
                          " is not a valid resource id");
        manifest.resourceId = Utf16(*resourceId);
    }
}

// An xs:boolean: true, false, 1 or 0, with white space around.
bool Boolean(std::string_view value, std::string_view flag) {
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    // The length is last - first + 1: in "\n true " the first other character is at 2 and the last
    // at 5, so 4 characters from 2 give "true". Text of white space alone has no such position and
    // becomes empty, which the comparisons below refuse.
    value = first == std::string_view::npos
                ? std::string_view{}
                : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    if (value == "true" || value == "1") return true;
    if (value == "false" || value == "0") return false;
    throw Problem(std::string(flag) + " must be true or false, not " + QuotedValue(value));
}

// A Boolean element of Properties (Framework, ResourcePackage); false when absent.
bool ReadFlag(const ManifestElement& package, std::string_view ns, std::string_view flag) {
    // Absence at either level means false, but an element that is there must hold a value: an
    // empty Framework element is refused by Boolean, not read as false.
    const ManifestElement* properties = OnlyChild(package, ns, "Properties", false);
    if (properties == nullptr) return false;
    const ManifestElement* element = OnlyChild(*properties, ns, flag, false);
    if (element == nullptr) return false;
    return Boolean(element->text, flag);
}

// Any problem of a device family or a main package is a broken schema rule, as the platform
// reports them.
template <class Read>
void ReadUnderSchemaRules(Read read) {
    // Wraps the whole reading of a node, so that problems thrown by shared helpers such as
    // RequiredAttribute change kind too. Other exceptions pass through untouched.
    try {
        read();
    } catch (const Problem& problem) {
        throw problem.AsSchemaRule();
    }
}

void ReadTargetDeviceFamily(const ManifestElement& node, PackageManifest& manifest) {
    ReadUnderSchemaRules([&] {
        const std::string_view name = RequiredAttribute(node, "Name");
        // RequiredAttribute lets an empty value through, so it is refused here.
        if (name.empty()) throw Problem(node.name + " has an empty Name");
        const std::uint64_t minVersion = VersionFromOne(node, "MinVersion");
        // The value is dropped, but the call still matters: a missing, unreadable or zero-major
        // MaxVersionTested refuses the manifest.
        VersionFromOne(node, "MaxVersionTested");  // the platform's checks at run time only
        manifest.targetDeviceFamilies.push_back({Utf16(name), minVersion});
    });
}

// The namespace that `prefix` stands for where `element` is written: declared on it or on one
// of `ancestors` (nearest first).
std::string_view PrefixNamespace(std::string_view prefix, const ManifestElement& element,
                                 std::initializer_list<const ManifestElement*> ancestors) {
    // The nearest declaration wins, as in XML: the element's own attributes are searched before
    // the ancestors, and those in the order given. An undeclared prefix gives an empty view, which
    // equals none of the namespace constants.
    const std::string declaration = "xmlns:" + std::string(prefix);
    for (const auto& [name, value] : element.attributes)
        if (name == declaration) return value;
    for (const ManifestElement* ancestor : ancestors)
        for (const auto& [name, value] : ancestor->attributes)
            if (name == declaration) return value;
    return {};
}

// uap3's MainPackageDependency names the main package; uap4 adds its Publisher, written
// unqualified or in the uap4 namespace. Without one the main package has the optional
// package's publisher.
void ReadMainPackage(const ManifestElement& node, const ManifestElement& dependencies,
                     const ManifestElement& package, PackageManifest& manifest) {
    ReadUnderSchemaRules([&] {
        // The test is on the manifest, not on the current parent, so a second main package is
        // refused even under another Dependencies element.
        if (manifest.mainPackage)
            throw Problem(dependencies.name + " has more than one " + node.name);
        // Starts with this package's own publisher, which ReadIdentity must have stored by now; a
        // Publisher found below replaces it.
        MainPackageDependency main{PackageName(node), manifest.publisher};
        bool named = false;
        for (const auto& [name, value] : node.attributes) {
            // For "uap4:Publisher" the colon is at 4: the first 4 characters are the prefix to
            // resolve, and the comparison starts at 5. Another prefix works as well if it is bound
            // to the uap4 namespace, and a Publisher in a different namespace is skipped.
            const std::size_t colon = name.find(':');
            const bool publisher =
                colon == std::string::npos
                    ? name == "Publisher"
                    : name.compare(colon + 1, std::string::npos, "Publisher") == 0 &&
                          PrefixNamespace(std::string_view(name).substr(0, colon), node,
                                          {&dependencies, &package}) == kUap4Namespace;
            if (!publisher) continue;
            // Counts both spellings together, so an unqualified Publisher beside a uap4 one is
            // refused instead of one silently winning.
            if (named) throw Problem("the Publisher of " + node.name + " is repeated");
            named = true;
            main.publisher = Utf16(value);
            if (main.publisher.empty() || main.publisher.size() > kMaxPublisherLength)
                throw Problem("the Publisher of " + node.name + " must have 1 to " +
                              std::to_string(kMaxPublisherLength) + " characters");
        }
        manifest.mainPackage = std::move(main);
    });
}

// A framework dependency: its Name, Publisher and MinVersion, and uap6:Optional. Each Name is
// there once, as the schema's key says.
void ReadPackageDependency(const ManifestElement& node, const ManifestElement& dependencies,
                           const ManifestElement& package, PackageManifest& manifest) {
    // Braces evaluate from left to right, so a bad Name is reported before a bad Publisher or
    // MinVersion. These reads stay outside ReadUnderSchemaRules: a missing attribute remains
    // malformed, and only a zero major version is a schema rule.
    PackageDependency dependency{PackageName(node), Publisher(node),
                                 VersionFromOne(node, "MinVersion")};
    for (const auto& attribute : node.attributes) {
        const std::string& name = attribute.first;
        const std::size_t colon = name.find(':');
        // An unprefixed Optional is passed over, since only the one in the uap6 namespace counts.
        // The colon test must come first, because the later conditions use its position.
        if (colon == std::string::npos ||
            name.compare(colon + 1, std::string::npos, "Optional") != 0 ||
            PrefixNamespace(std::string_view(name).substr(0, colon), node,
                            {&dependencies, &package}) != kUap6Namespace)
            continue;
        ReadUnderSchemaRules([&] { dependency.optional = Boolean(attribute.second, name); });
    }
    // Compares with the dependencies gathered so far from every Dependencies element, before this
    // one is added; otherwise it would match itself.
    for (const PackageDependency& earlier : manifest.dependencies)
        if (earlier.name == dependency.name)
            throw Problem(dependencies.name + " names the package " + Utf8(dependency.name) +
                          " more than once")
                .AsSchemaRule();
    manifest.dependencies.push_back(std::move(dependency));
}

void ReadDependencies(const ManifestElement& package, std::string_view ns,
                      PackageManifest& manifest) {
    ForEachChild(package, {ns}, "Dependencies", [&](const ManifestElement& dependencies) {
        // Children are handled in document order, and those of other names or namespaces are
        // skipped without a problem.
        for (const ManifestElement& node : dependencies.children) {
            if (Is(node, {ns}, "PackageDependency"))
                ReadPackageDependency(node, dependencies, package, manifest);
            else if (Is(node, {ns}, "TargetDeviceFamily"))
                ReadTargetDeviceFamily(node, manifest);
            else if (Is(node, {kUap3Namespace, kUap4Namespace}, "MainPackageDependency"))
                ReadMainPackage(node, dependencies, package, manifest);
        }
    });
}

void ReadProtocol(const ManifestElement& protocol, PackageManifest& manifest) {
    const std::string_view name = RequiredAttribute(protocol, "Name");
    if (!IsValidProtocolName(name))
        throw Problem("the Protocol Name " + QuotedValue(name) + " is not a URI scheme");
    manifest.protocols.push_back(Utf16(name));
}

void ReadProtocols(const ManifestElement& package, std::string_view ns, PackageManifest& manifest) {
    // The named list keeps its array alive for the whole function, which the nested lambdas rely
    // on. Extension and Protocol may each be in either namespace, while the levels above them must
    // be in the package's own.
    const auto extensionNamespaces = {ns, kUapNamespace};
    ForEachChild(package, {ns}, "Applications", [&](const ManifestElement& applications) {
        ForEachChild(applications, {ns}, "Application", [&](const ManifestElement& application) {
            ForEachChild(application, {ns}, "Extensions", [&](const ManifestElement& extensions) {
                ForEachChild(extensions, extensionNamespaces, "Extension",
                             [&](const ManifestElement& extension) {
                                 // A missing Category compares unequal to the text, so such an
                                 // extension is skipped like one of another category.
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
    // The root's namespace is then required of the package's main elements, so an Identity from
    // the other foundation namespace counts as absent.
    const std::string_view ns = package.namespaceUri;
    if (ns != kFoundationNamespace && ns != kFoundation2010Namespace)
        throw Problem("Package is not in a known manifest namespace");

    PackageManifest manifest;
    // Safe to dereference because `required` is true: a missing Identity throws before the pointer
    // is used.
    ReadIdentity(*OnlyChild(package, ns, "Identity", true), manifest);
    manifest.isFramework = ReadFlag(package, ns, "Framework");
    manifest.isResourcePackage = ReadFlag(package, ns, "ResourcePackage");
    ReadDependencies(package, ns, manifest);
    ReadProtocols(package, ns, manifest);
    return manifest;
}

}  // namespace

std::variant<PackageManifest, ManifestProblem> ParseManifest(std::string_view bytes) {
    // The tree must outlive Read, whose helpers pass views into it; the manifest that comes out
    // holds converted copies.
    auto document = ReadManifestDocument(bytes);
    if (auto* problem = std::get_if<ManifestProblem>(&document)) return std::move(*problem);
    try {
        return Read(std::get<ManifestElement>(document));
    } catch (const Problem& problem) {
        return problem.Reported();
    }
}

}  // namespace standin::package_file

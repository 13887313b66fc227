/*
 * Turns the bytes of a bundle manifest into a BundleManifest, or into the first problem found in
 * them. ParseBundleManifest bounds the size, has the XML read into a tree of elements, and hands
 * the root to Read, which descends through Identity and Packages to each Package and its
 * resources. The helpers below it throw Problem, which ParseBundleManifest catches and returns as
 * a value. Elements and attributes the code does not ask for are passed over without an error.
 */
#include "package_file/bundle_manifest.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "package_file/identity_text.h"
#include "package_file/quoted_value.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

constexpr std::size_t kMaxPublisherLength = 8192;
constexpr std::size_t kMaxFileNameLength = 260;
constexpr std::size_t kMaxLanguageLength = 85;

// The problem found first; reading stops there.
struct Problem {
    // A fragment that InvalidBundleManifest sets after a colon and closes with a full stop, so a
    // reason is written without one.
    std::string reason;
};

// An element as messages name it: its name, and for a Package its place among the others.
struct Named {
    // A reference, not a copy: a Named must not outlive the element tree it points into.
    const ManifestElement& element;
    std::string label;
};

// Goes on after the first match so that a repeated attribute is refused rather than one of its
// values being picked silently. Names are compared exactly, with regard to case.
std::optional<std::string_view> Attribute(const Named& node, std::string_view name) {
    std::optional<std::string_view> value;
    for (const auto& [attributeName, attributeValue] : node.element.attributes) {
        if (attributeName != name) continue;
        if (value)
            throw Problem{"the attribute " + std::string(name) + " of " + node.label +
                          " is repeated"};
        value = attributeValue;
    }
    return value;
}

// Only presence is required: an empty value is returned as it stands, and the caller must check
// it.
std::string_view RequiredAttribute(const Named& node, std::string_view name) {
    const auto value = Attribute(node, name);
    if (!value) throw Problem{node.label + " has no " + std::string(name) + " attribute"};
    return *value;
}

// Marked noreturn because callers go on to dereference the optional they have just tested.
[[noreturn]] void BadValue(const Named& node, std::string_view attribute, std::string_view value,
                           std::string_view expected) {
    throw Problem{"the " + std::string(attribute) + " " + QuotedValue(value) + " of " + node.label +
                  " is not " + std::string(expected)};
}

std::uint64_t VersionOf(const Named& node) {
    const std::string_view text = RequiredAttribute(node, "Version");
    const auto version = ParseVersion(text);
    if (!version) BadValue(node, "Version", text, "a version Major.Minor.Build.Revision");
    return *version;
}

// xs:unsignedLong as the bundle writes it: decimal digits only.
std::optional<std::uint64_t> Unsigned(const Named& node, std::string_view attribute,
                                      std::uint64_t limit) {
    const auto text = Attribute(node, attribute);
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    const bool digitsOnly = !text->empty() && std::all_of(text->begin(), text->end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // Covers what from_chars alone would let through or report in different ways: "12a" stops
    // before the end, 18446744073709551616 overflows, an empty text has no digits, and a value
    // above `limit` parses well but is too large for the caller.
    if (!digitsOnly || error != std::errc{} || stop != end || value > limit)
        BadValue(node, attribute, *text, "a whole number from 0 to " + std::to_string(limit));
    return value;
}

// Both the local name and the namespace must match, so an element called Package in another
// namespace is neither read nor counted.
bool Is(const ManifestElement& element, std::string_view localName) {
    return element.localName == localName && element.namespaceUri == kBundle2013Namespace;
}

// Looks at every child even after a match, since a second one is an error and not a spare.
const ManifestElement& OnlyChild(const Named& parent, std::string_view localName) {
    const ManifestElement* found = nullptr;
    for (const ManifestElement& child : parent.element.children) {
        if (!Is(child, localName)) continue;
        if (found != nullptr)
            throw Problem{parent.label + " has more than one " + std::string(localName)};
        found = &child;
    }
    if (found == nullptr) throw Problem{parent.label + " has no " + std::string(localName)};
    return *found;
}

void ReadIdentity(const Named& identity, BundleManifest& bundle) {
    const std::string_view name = RequiredAttribute(identity, "Name");
    if (!IsValidPackageName(name)) BadValue(identity, "Name", name, "a valid package name");
    bundle.name = Utf16(name);
    bundle.publisher = Utf16(RequiredAttribute(identity, "Publisher"));
    // The length is taken after the conversion, so the limit counts UTF-16 units and not the bytes
    // of the manifest.
    if (bundle.publisher.empty() || bundle.publisher.size() > kMaxPublisherLength)
        throw Problem{"the Publisher of " + identity.label + " must have 1 to " +
                      std::to_string(kMaxPublisherLength) + " characters"};
    bundle.version = VersionOf(identity);
}

// A name in the bundle's own directory: it also names the file beside a flat bundle, so it
// may not reach into another directory.
bool IsPlainFileName(std::string_view name) {
    // Separators and ':' would let the name reach another folder or drive, and an embedded null
    // would cut it short where it is used as a C string.
    return !name.empty() && name.size() <= kMaxFileNameLength && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// BCP-47 in its shape: subtags of 1 to 8 letters or digits joined by '-', the first of letters.
bool IsLanguageTag(std::string_view tag) {
    if (tag.empty() || tag.size() > kMaxLanguageLength) return false;
    std::size_t subtagStart = 0;
    // Runs one step past the last character so that the final subtag is measured too. For "en-US"
    // the lengths are checked at i = 2 and i = 5, both 2; for "en-" the check at i = 3 finds
    // length 0 and refuses the tag.
    for (std::size_t i = 0; i <= tag.size(); ++i) {
        if (i < tag.size() && tag[i] != '-') {
            const char c = tag[i];
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            const bool digit = c >= '0' && c <= '9';
            // A digit is allowed only after the first subtag, where subtagStart is above 0:
            // "es-419" passes and "4s" does not.
            if (!letter && !(digit && subtagStart > 0)) return false;
            continue;
        }
        const std::size_t length = i - subtagStart;
        if (length < 1 || length > 8) return false;
        subtagStart = i + 1;
    }
    return true;
}

BundleResource ReadResource(const Named& node) {
    BundleResource resource;
    if (const auto language = Attribute(node, "Language")) {
        if (!IsLanguageTag(*language)) BadValue(node, "Language", *language, "a BCP-47 tag");
        resource.language = std::string(*language);
    }
    // The limit is the largest 32-bit value, so the cast below loses nothing. Zero passes Unsigned
    // and is refused separately.
    if (const auto scale = Unsigned(node, "Scale", 0xFFFFFFFFu); scale) {
        if (*scale == 0) BadValue(node, "Scale", "0", "a scale above 0");
        resource.scale = static_cast<std::uint32_t>(*scale);
    }
    if (const auto level = Attribute(node, "DXFeatureLevel")) {
        static constexpr std::pair<std::string_view, DXFeatureLevel> kLevels[] = {
            {"dx9", DXFeatureLevel::kDx9},
            {"dx10", DXFeatureLevel::kDx10},
            {"dx11", DXFeatureLevel::kDx11},
            {"dx12", DXFeatureLevel::kDx12}};
        // The match is exact, so "DX11" is refused.
        for (const auto& [text, value] : kLevels)
            if (*level == text) resource.dxFeatureLevel = value;
        if (!resource.dxFeatureLevel)
            BadValue(node, "DXFeatureLevel", *level, "dx9, dx10, dx11 or dx12");
    }
    return resource;
}

BundlePackage ReadPackage(const Named& node) {
    BundlePackage package;
    // A missing Type and an explicit "resource" both leave the field at its default.
    if (const auto type = Attribute(node, "Type")) {
        if (*type == "application")
            package.type = BundlePackageType::kApplication;
        else if (*type != "resource")
            BadValue(node, "Type", *type, "application or resource");
    }
    package.version = VersionOf(node);
    if (const auto architecture = Attribute(node, "Architecture")) {
        const auto code = ParseArchitecture(*architecture);
        // x86a64 names a package's identity, never a bundle's payload.
        if (!code || *code == PROCESSOR_ARCHITECTURE_IA32_ON_ARM64)
            BadValue(node, "Architecture", *architecture, "x86, x64, arm, arm64 or neutral");
        package.architecture = *code;
    }
    if (const auto resourceId = Attribute(node, "ResourceId")) {
        if (!IsValidResourceId(*resourceId))
            BadValue(node, "ResourceId", *resourceId, "a valid resource id");
        package.resourceId = Utf16(*resourceId);
    }
    const std::string_view fileName = RequiredAttribute(node, "FileName");
    if (!IsPlainFileName(fileName))
        BadValue(node, "FileName", fileName, "a file name of 1 to 260 characters without a path");
    package.fileName = std::string(fileName);
    package.offset = Unsigned(node, "Offset", UINT64_MAX).value_or(0);
    // Presence is tested first because Unsigned returns nothing for a missing attribute and its
    // result is dereferenced next. Size is then limited to what Offset leaves below the 64-bit
    // maximum, so offset + size cannot wrap: with an Offset of UINT64_MAX - 10, the largest Size
    // accepted is 10.
    if (!Attribute(node, "Size")) throw Problem{node.label + " has no Size attribute"};
    package.size = *Unsigned(node, "Size", UINT64_MAX - package.offset);

    // The Resource children of several Resources elements are gathered into one list; without any,
    // the list stays empty and that is no error.
    for (const ManifestElement& resources : node.element.children) {
        if (!Is(resources, "Resources")) continue;
        for (const ManifestElement& resource : resources.children)
            if (Is(resource, "Resource"))
                package.resources.push_back(
                    ReadResource({resource, "a Resource of " + node.label}));
    }
    return package;
}

// The form of std::equal with both ends given returns false for texts of different length instead
// of reading past the shorter.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// File names are compared without regard to case, as the platform's are.
void RefuseRepeatedFileNames(const std::vector<BundlePackage>& packages) {
    std::vector<std::string> names;
    names.reserve(packages.size());
    for (const BundlePackage& package : packages) {
        std::string lowered = package.fileName;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        names.push_back(std::move(lowered));
    }
    // Sorting puts equal names side by side, so one pass finds a repeat without comparing every
    // pair.
    std::sort(names.begin(), names.end());
    const auto repeated = std::adjacent_find(names.begin(), names.end());
    if (repeated == names.end()) return;
    // Looks up the original spelling for the message: with "App.msix" and "APP.MSIX" the lowered
    // name is "app.msix", and the message quotes "App.msix", the first in the manifest.
    for (const BundlePackage& package : packages)
        if (EqualIgnoringAsciiCase(package.fileName, *repeated))
            throw Problem{"the FileName " + QuotedValue(package.fileName) +
                          " is given to more than one Package"};
}

void ReadPackages(const Named& packagesNode, BundleManifest& bundle) {
    // Their number first, as the schema bounds it, whatever they hold.
    const auto& children = packagesNode.element.children;
    // Counted before any Package is read, so an oversized list is refused without the work and
    // memory of reading it.
    const auto count = static_cast<std::size_t>(
        std::count_if(children.begin(), children.end(),
                      [](const ManifestElement& e) { return Is(e, "Package"); }));
    if (count == 0) throw Problem{packagesNode.label + " has no Package"};
    if (count > kMaxBundlePackages)
        throw Problem{packagesNode.label + " has more than " + std::to_string(kMaxBundlePackages) +
                      " Package elements"};
    bundle.packages.reserve(count);
    // The label takes its number from the packages already stored, so the first is "Package 1" and
    // other elements in between do not shift the count.
    for (const ManifestElement& child : children)
        if (Is(child, "Package"))
            bundle.packages.push_back(
                ReadPackage({child, "Package " + std::to_string(bundle.packages.size() + 1)}));
    // The checks across packages come last, so a fault within a single Package is reported ahead
    // of them.
    RefuseRepeatedFileNames(bundle.packages);
    if (std::none_of(bundle.packages.begin(), bundle.packages.end(), [](const BundlePackage& p) {
            return p.type == BundlePackageType::kApplication;
        }))
        throw Problem{"the bundle has no application package, only resource packages"};
}

BundleManifest Read(const ManifestElement& root) {
    if (root.localName != "Bundle") throw Problem{"the root element is not Bundle"};
    if (root.namespaceUri != kBundle2013Namespace)
        throw Problem{"Bundle is not in a known bundle manifest namespace"};
    const Named bundleNode{root, root.name};
    // Called for its check alone: the attribute must be there, but its value is not looked at.
    RequiredAttribute(bundleNode, "SchemaVersion");

    BundleManifest bundle;
    const ManifestElement& identity = OnlyChild(bundleNode, "Identity");
    ReadIdentity({identity, identity.name}, bundle);
    const ManifestElement& packages = OnlyChild(bundleNode, "Packages");
    ReadPackages({packages, packages.name}, bundle);
    return bundle;
}

}  // namespace

std::variant<BundleManifest, ManifestProblem> ParseBundleManifest(std::string_view bytes) {
    // Tested before the XML is read, so the limit also bounds the work of building the tree.
    if (bytes.size() > kMaxManifestBytes)
        return ManifestProblem{"it is larger than the limit of " +
                               std::to_string(kMaxManifestBytes) + " bytes"};
    auto document = ReadManifestDocument(bytes);
    if (auto* problem = std::get_if<ManifestProblem>(&document)) return std::move(*problem);
    // Only Problem is turned into a result; other exceptions, such as a failed allocation, pass
    // through to the caller.
    try {
        return Read(std::get<ManifestElement>(document));
    } catch (const Problem& problem) {
        return ManifestProblem{problem.reason};
    }
}

// Built here rather than through the read errors: on Windows those are compiled against the
// system's SDK, whose HRESULT is another type than this file's.
ReadError InvalidBundleManifest(const std::string& path, const ManifestProblem& problem) {
    return ReadError{kOpenPackageFailed, kInvalidManifest,
                     Utf16("error 0x80080204: " + std::string(kBundleManifestName) + " in " + path +
                           " is not valid: " + problem.reason + ".")};
}

}  // namespace standin::package_file

/*
 * Ties a Package element of a bundle manifest to the bytes it describes, in two steps.
 * FindPayloadEntry works from the zip directory alone, matching name, storage, offset and size;
 * CheckPayloadIdentity needs the payload's own manifest, already read, and compares its identity
 * fields. Both stop at the first mismatch and return a ManifestProblem naming the payload, with
 * the value found and the one expected where two values differ.
 */
#include "package_file/bundle_payload.h"

#include <algorithm>
#include <string>

#include "identity/name_composition.h"
#include "runtime/trace.h"

namespace standin::package_file {
namespace {

// The four-iterator std::equal also compares lengths, so a prefix does not match. Bytes outside
// A-Z compare exactly, which leaves UTF-8 sequences untouched.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

std::string Payload(const BundlePackage& package) {
    return "the payload \"" + package.fileName + "\"";
}

std::string Quoted(std::u16string_view text) {
    return "\"" + Utf8(text) + "\"";
}

// Falls back to the decimal number when the architecture has no name, so the message still shows
// what was found.
std::string ArchitectureText(std::uint32_t architecture) {
    const auto name = identity::ArchitectureName(architecture);
    return name ? Utf8(*name) : std::to_string(architecture);
}

}  // namespace

std::variant<const ZipEntryRecord*, ManifestProblem> FindPayloadEntry(
    const ZipDirectory& directory, const BundlePackage& package) {
    // Offset 0 can stand for "not in the bundle" because a zip entry's data follows its local
    // header and so cannot start at byte 0.
    if (!package.storedInBundle())
        return ManifestProblem{Payload(package) + " has no Offset in the bundle"};
    // The whole entry name is compared, folders included: "sub/a.appx" does not match the FileName
    // "a.appx".
    const auto found = std::find_if(
        directory.entries.begin(), directory.entries.end(),
        [&](const ZipEntryRecord& e) { return EqualIgnoringAsciiCase(e.name, package.fileName); });
    if (found == directory.entries.end())
        return ManifestProblem{Payload(package) + " is not in the bundle"};
    const ZipEntryRecord& entry = *found;
    // Offset and Size describe a plain byte range of the bundle file, which is the payload itself
    // only when the entry is stored. Equal sizes are required as well as method 0.
    if (entry.method != 0 || entry.compressedSize != entry.uncompressedSize)
        return ManifestProblem{Payload(package) + " is compressed in the bundle, not stored"};
    if (entry.dataOffset() != package.offset)
        return ManifestProblem{Payload(package) + " starts at offset " +
                               std::to_string(entry.dataOffset()) + " of the bundle, not at its " +
                               "Offset " + std::to_string(package.offset)};
    if (entry.compressedSize != package.size)
        return ManifestProblem{Payload(package) + " has " + std::to_string(entry.compressedSize) +
                               " bytes, not its Size " + std::to_string(package.size)};
    // Points into directory.entries, so the result is valid only while the caller keeps that
    // directory alive and unchanged.
    return &entry;
}

std::optional<ManifestProblem> CheckPayloadIdentity(const BundleManifest& bundle,
                                                    const BundlePackage& package,
                                                    const PackageManifest& payload) {
    // Builds each mismatch message; `whose` says which side set the expectation, as in: has the
    // Name "B", not the bundle's "A".
    const auto differs = [&](const char* field, const std::string& found,
                             const std::string& expected, const char* whose) {
        return ManifestProblem{Payload(package) + " has the " + field + " " + found + ", not " +
                               whose + " " + expected};
    };
    if (payload.name != bundle.name)
        return differs("Name", Quoted(payload.name), Quoted(bundle.name), "the bundle's");
    if (payload.publisher != bundle.publisher)
        return differs("Publisher", Quoted(payload.publisher), Quoted(bundle.publisher),
                       "the bundle's");
    // Versions compare as one packed number, so all four parts must agree; FormatVersion is needed
    // just for the message.
    if (payload.version != package.version)
        return differs("Version", Utf8(identity::FormatVersion(payload.version)),
                       Utf8(identity::FormatVersion(package.version)), "its Package's");
    if (payload.processorArchitecture != package.architecture)
        return differs("ProcessorArchitecture", ArchitectureText(payload.processorArchitecture),
                       ArchitectureText(package.architecture), "its Package's");
    if (payload.resourceId != package.resourceId)
        return differs("ResourceId", Quoted(payload.resourceId), Quoted(package.resourceId),
                       "its Package's");
    if (payload.isFramework)
        return ManifestProblem{Payload(package) + " is a framework package, which no bundle holds"};
    return std::nullopt;
}

}  // namespace standin::package_file

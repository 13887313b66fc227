// Real bundle files (.msixbundle) for tests: payload packages written by WritePackage, stored in
// one archive beside AppxMetadata/AppxBundleManifest.xml (with each payload's Offset and Size),
// the bundle's own [Content_Types].xml and an AppxBlockMap.xml that lists only the bundle
// manifest. Options break them the ways the tests need.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/package_builder.h"
#include "support/package_signer.h"

namespace kelvo::testing {

struct BundlePayloadSpec {
    // The payload package; an empty name takes the bundle's, and a resource Type makes it a
    // resource package.
    PackageSpec package;
    std::string type = "application";    // the Package element's Type; empty: no attribute
    std::vector<std::string> languages;  // its Resource Language elements
    std::vector<unsigned> scales;        // its Resource Scale elements

    // What the Package element claims instead of the payload's own values.
    std::optional<std::string> declaredVersion;
    std::optional<std::string> declaredArchitecture;
    std::int64_t sizeOffBy = 0;    // added to the payload's true size
    std::int64_t offsetOffBy = 0;  // added to where its data truly starts
    bool absent = false;           // listed in the manifest but not in the archive
    // Set: the payload is written unsigned from its layout, its block map changed by this.
    std::function<void(BlockMapSpec&)> editBlockMap;
    // Set: the package file carried as the payload, written before (the Package element still
    // takes its values from `package`, which must describe it).
    std::string file;
};

// An application package of the bundle: `architecture` as its ProcessorArchitecture.
BundlePayloadSpec ApplicationPayload(const std::string& publisher, const std::string& version,
                                     const std::string& architecture);
// A resource package of the bundle for `language` (a BCP-47 tag): neutral, ResourceId
// split.language-<language>, and that Resource Language in its Package element.
BundlePayloadSpec LanguagePayload(const std::string& publisher, const std::string& version,
                                  const std::string& language);

struct BundleSpec {
    std::string name;
    std::string publisher = "CN=Dave";
    std::string version = "1.0.0.0";
    std::vector<BundlePayloadSpec> payloads;  // none: an empty Packages element
    bool withoutManifest = false;             // no AppxMetadata/AppxBundleManifest.xml
    // Signed by the test certificate of its Publisher, as a bundle unless `signedAs` says
    // otherwise; false: unsigned.
    bool sign = true;
    SignedFormat signedAs = SignedFormat::Bundle;
    std::optional<std::string> signedBy;  // the certificate's subject, when not the Publisher
    // Extra files the block map lists besides the bundle manifest (names of stored payloads).
    std::vector<std::string> alsoInBlockMap;
};

// Where the bundle's manifest says each payload lies, in the order of the description's payloads.
struct BundlePayloadPlacement {
    std::string sourcePath;  // the payload package file, as WritePackage wrote it
    std::string fileName;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct WrittenBundle {
    std::string path;
    std::vector<BundlePayloadPlacement> payloads;  // as the manifest declares them
    std::string manifestXml;
};

// Writes <directory>/<name>_<version>.msixbundle, signed unless the description says otherwise. The
// payloads are signed as WritePackage signs them. The payload files are written into
// <directory>/payloads-<name>_<version>/ first.
WrittenBundle WriteBundle(const BundleSpec& bundle, const std::string& directory);

}  // namespace kelvo::testing

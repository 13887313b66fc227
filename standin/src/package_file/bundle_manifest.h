// AppxMetadata/AppxBundleManifest.xml: the bundle's identity and the packages it carries,
// read from the same XML tree as a package's manifest (ReadManifestDocument).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package_file/manifest_document.h"
#include "package_file/package_file.h"

namespace standin::package_file {

inline constexpr std::string_view kBundleManifestName = "AppxMetadata/AppxBundleManifest.xml";
inline constexpr std::string_view kBundle2013Namespace =
    "http://schemas.microsoft.com/appx/2013/bundle";

// The most Package elements a bundle may list.
inline constexpr std::size_t kMaxBundlePackages = 10000;

enum class BundlePackageType { kApplication, kResource };

enum class DXFeatureLevel { kDx9 = 9, kDx10 = 10, kDx11 = 11, kDx12 = 12 };

// One Resource element: what the package provides, each part optional.
struct BundleResource {
    std::string language;  // a BCP-47 tag as written; empty when absent
    std::optional<std::uint32_t> scale;
    std::optional<DXFeatureLevel> dxFeatureLevel;
};

struct BundlePackage {
    BundlePackageType type = BundlePackageType::kResource;
    std::uint64_t version = 0;  // Major << 48 | Minor << 32 | Build << 16 | Revision
    std::uint32_t architecture = PROCESSOR_ARCHITECTURE_NEUTRAL;
    std::u16string resourceId;
    std::string fileName;  // UTF-8, a plain file name
    // Where the payload's bytes start in the bundle file; absent or 0: the payload is a file
    // beside the bundle (a flat bundle).
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::vector<BundleResource> resources;

    bool storedInBundle() const noexcept { return offset != 0; }
};

// A bundle's own identity is neutral, with the ResourceId "~".
struct BundleManifest {
    std::u16string name;
    std::u16string publisher;
    std::uint64_t version = 0;
    std::vector<BundlePackage> packages;  // in document order; at least one application package
};

// Parses the bundle manifest's bytes (UTF-8, or UTF-16 with its byte order mark), at most
// kMaxManifestBytes of them. Never throws for bad input.
std::variant<BundleManifest, ManifestProblem> ParseBundleManifest(std::string_view bytes);

// The refusal of a bundle at `path` whose manifest, or whose layout against its manifest, is
// not valid: kOpenPackageFailed, extended kInvalidManifest, with the reason.
ReadError InvalidBundleManifest(const std::string& path, const ManifestProblem& problem);

}  // namespace standin::package_file

// AppxManifest.xml as the stand-in needs it: identity, framework and resource flags, target
// device families, dependencies (the main package of an optional one too) and URI protocols. The
// rules are the same on every host; the host's XML front end (ReadManifestDocument) resolves
// namespaces from the document's own declarations.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "package_file/manifest_document.h"
#include "package_file/package_file.h"

namespace standin::package_file {

inline constexpr std::string_view kFoundationNamespace =
    "http://schemas.microsoft.com/appx/manifest/foundation/windows10";
inline constexpr std::string_view kFoundation2010Namespace =
    "http://schemas.microsoft.com/appx/2010/manifest";
inline constexpr std::string_view kUapNamespace =
    "http://schemas.microsoft.com/appx/manifest/uap/windows10";
inline constexpr std::string_view kUap3Namespace =
    "http://schemas.microsoft.com/appx/manifest/uap/windows10/3";
inline constexpr std::string_view kUap4Namespace =
    "http://schemas.microsoft.com/appx/manifest/uap/windows10/4";
inline constexpr std::string_view kUap6Namespace =
    "http://schemas.microsoft.com/appx/manifest/uap/windows10/6";

// Parses the manifest bytes (UTF-8 or UTF-16 with its byte order mark). A document type
// declaration is refused: the platform's manifests have none, and entities are not expanded.
// The contentHash of the result is left empty.
std::variant<PackageManifest, ManifestProblem> ParseManifest(std::string_view bytes);

}  // namespace standin::package_file

// The package manager's deployment rules, applied to the repository: what an add, stage,
// registration or removal does and how it fails, with the platform's codes and texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <platform_sdk.h>

#include "repository/repository.h"

namespace standin::repository {

// How a deployment ended: success, or the operation's error code, the extended code and the
// platform's error text.
struct DeploymentOutcome {
    HRESULT errorCode = S_OK;
    HRESULT extendedErrorCode = S_OK;
    std::u16string errorText;

    bool Succeeded() const noexcept { return errorCode == S_OK; }
    static DeploymentOutcome Success() { return {}; }
};

// A package location as the request named it: the URI text, and the host path of a local
// file: URI (none for any other URI).
struct PackageLocation {
    std::u16string uri;
    std::optional<std::string> path;
};

// Adds the package with its dependency packages for `user`: reads the files, resolves the
// dependencies, refuses a downgrade or a rebuilt package under the same identity, updates an
// older version (its running apps block that unless forceApplicationShutdown), and registers.
DeploymentOutcome AddPackage(const PackageLocation& package,
                             const std::vector<PackageLocation>& dependencies,
                             bool forceApplicationShutdown, const std::string& user);

// The repository record of a package as the platform names it, or no value when its identity
// is not one the platform accepts.
std::optional<Package> MakePackage(const std::u16string& name, const std::u16string& publisher,
                                   std::uint64_t version, std::uint32_t architecture,
                                   const std::u16string& resourceId);

// Deployment codes.
inline constexpr HRESULT kOpenPackageFailed = static_cast<HRESULT>(0x80073CF0u);
inline constexpr HRESULT kPackageNotFound = static_cast<HRESULT>(0x80073CF1u);
inline constexpr HRESULT kInvalidPackage = static_cast<HRESULT>(0x80073CF2u);
inline constexpr HRESULT kResolveDependencyFailed = static_cast<HRESULT>(0x80073CF3u);
inline constexpr HRESULT kInstallFailed = static_cast<HRESULT>(0x80073CF9u);
inline constexpr HRESULT kPackageAlreadyExists = static_cast<HRESULT>(0x80073CFBu);
inline constexpr HRESULT kPackagesInUse = static_cast<HRESULT>(0x80073D02u);
inline constexpr HRESULT kPackageDowngrade = static_cast<HRESULT>(0x80073D06u);

}  // namespace standin::repository

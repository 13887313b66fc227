// Whether a package may be deployed here, after its manifest is read and before its framework
// dependencies are resolved: the machine's architecture and device family, and the main package
// that a resource package or an optional package belongs to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "repository/deployment_rules.h"
#include "standin/control.h"

namespace standin::repository::rules {

inline constexpr HRESULT kPrerequisiteFailed =
    static_cast<HRESULT>(0x80073CFDu);  // ERROR_INSTALL_PREREQUISITE_FAILED
inline constexpr HRESULT kWrongProcessorArchitecture =
    static_cast<HRESULT>(0x80073D10u);  // ERROR_INSTALL_WRONG_PROCESSOR_ARCHITECTURE
inline constexpr HRESULT kOptionalPackageRequiresMainPackage =
    static_cast<HRESULT>(0x80073D12u);  // ERROR_INSTALL_OPTIONAL_PACKAGE_REQUIRES_MAIN_PACKAGE

// Whether a machine of `machine`'s architecture and OS version runs packages of `architecture`.
bool MachineRuns(const control::MachineSettings& machine, std::uint32_t architecture);

// The package's architecture runs on the machine (else 0x80073D10) and one of its target device
// families applies to the machine's at the machine's OS version (else 0x80073CFD). A package
// that names no device family (one of the earlier manifest layout) applies everywhere.
DeploymentOutcome CheckApplicability(const PackageFile& file,
                                     const control::MachineSettings& machine);

// A resource package's main package (the family's package that is no resource package) and an
// optional package's main package (its MainPackageDependency) are in `request`, or on the
// machine: registered for `user`, or, with no user (staging), there at all. Else 0x80073CF3 for
// a resource package, 0x80073D12 for an optional one.
DeploymentOutcome CheckMainPackage(const PackageFile& file, const std::vector<PackageFile>& request,
                                   const std::optional<std::string>& user);

// The whole request in the order the platform checks it: every file's applicability, then the
// main packages, then the framework dependencies of `request.back()`, the package asked for.
DeploymentOutcome CheckRequest(const std::vector<PackageFile>& request,
                               const std::optional<std::string>& user);

}  // namespace standin::repository::rules

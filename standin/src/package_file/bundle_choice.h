// Which of a bundle's packages a machine installs: one application package its processor can
// run, and the resource packages that fit the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "package_file/bundle_manifest.h"

namespace standin::package_file {

// ERROR_INSTALL_PACKAGE_NOT_FOUND, for a bundle without a package the machine can run.
constexpr HRESULT kInstallPackageNotFound = static_cast<HRESULT>(0x80073CF1u);

struct BundleChoice {
    std::size_t application = 0;         // index into the manifest's packages
    std::vector<std::size_t> resources;  // indices, in the manifest's order
};

// The application package, by the machine's processor architecture (a PROCESSOR_ARCHITECTURE_
// code): its own architecture first, then neutral, then what it runs by emulation
//   x64:   x64, neutral, x86
//   arm64: arm64, neutral, x64, x86, arm
//   x86:   x86, neutral         arm: arm, neutral
// (any other code: neutral only); the first package of the best architecture.
// The resource packages, each by what its Resource elements give (Language before Scale before
// DXFeatureLevel):
//   Language: every package with a language that matches one of `userLanguages` (BCP-47
//             tags); when none does, the first language package;
//   Scale:    the first package of the scale nearest 100 (of two as near, the larger);
//   DXFeatureLevel: the first package of the highest level;
//   none of them: always.
// Languages match without regard to case when equal or when one is the other with more
// subtags ("en" and "en-US"; not "en-GB" and "en-US").
// Fails with kInstallPackageNotFound, naming `bundleUri`, when no application package fits.
std::variant<BundleChoice, ReadError> ChooseBundlePackages(
    const BundleManifest& bundle, std::uint32_t machineArchitecture,
    const std::vector<std::string>& userLanguages, std::u16string_view bundleUri);

// Whether the user's language `user` takes a resource in `resource`, as above.
bool LanguagesMatch(std::string_view user, std::string_view resource);

}  // namespace standin::package_file

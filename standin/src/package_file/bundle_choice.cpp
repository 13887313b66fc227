/*
 * Picks the packages of a bundle to install, as indices into its manifest, from the machine's
 * architecture and the user's languages. ChooseBundlePackages first looks for an application
 * package and fails without one; only then does ChooseResources walk the resource packages once.
 * DimensionOf gives each resource package a single kind, and that kind decides whether it competes
 * on language, scale or feature level, or is taken outright. Nothing is kept between calls.
 */
#include "package_file/bundle_choice.h"

#include <algorithm>
#include <optional>

#include "identity/name_composition.h"

namespace standin::package_file {
namespace {

constexpr std::uint32_t kTargetScale = 100;

// The architectures a machine runs, best first.
std::vector<std::uint32_t> RunnableArchitectures(std::uint32_t machine) {
    switch (machine) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return {PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_NEUTRAL,
                    PROCESSOR_ARCHITECTURE_INTEL};
        case PROCESSOR_ARCHITECTURE_ARM64:
            return {PROCESSOR_ARCHITECTURE_ARM64, PROCESSOR_ARCHITECTURE_NEUTRAL,
                    PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_INTEL,
                    PROCESSOR_ARCHITECTURE_ARM};
        case PROCESSOR_ARCHITECTURE_INTEL:
        case PROCESSOR_ARCHITECTURE_ARM:
            return {machine, PROCESSOR_ARCHITECTURE_NEUTRAL};
        default:
            return {PROCESSOR_ARCHITECTURE_NEUTRAL};
    }
}

// Architecture is the outer loop, so preference outweighs the manifest's order. On an x64 machine,
// an x86 package at index 0 and an x64 package at index 1 give 1.
std::optional<std::size_t> ChooseApplication(const BundleManifest& bundle, std::uint32_t machine) {
    for (const std::uint32_t architecture : RunnableArchitectures(machine))
        for (std::size_t i = 0; i < bundle.packages.size(); ++i)
            if (bundle.packages[i].type == BundlePackageType::kApplication &&
                bundle.packages[i].architecture == architecture)
                return i;
    return std::nullopt;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

enum class Dimension { kLanguage, kScale, kDXFeatureLevel, kNone };

// The tests run in order of precedence over all the resources together: a package with one
// Language and several Scale values is a language package, and its scales are not compared. A
// package without any resources ends as kNone.
Dimension DimensionOf(const BundlePackage& package) {
    const auto any = [&](auto has) {
        return std::any_of(package.resources.begin(), package.resources.end(), has);
    };
    if (any([](const BundleResource& r) { return !r.language.empty(); }))
        return Dimension::kLanguage;
    if (any([](const BundleResource& r) { return r.scale.has_value(); })) return Dimension::kScale;
    if (any([](const BundleResource& r) { return r.dxFeatureLevel.has_value(); }))
        return Dimension::kDXFeatureLevel;
    return Dimension::kNone;
}

bool MatchesUser(const BundlePackage& package, const std::vector<std::string>& userLanguages) {
    for (const BundleResource& resource : package.resources)
        for (const std::string& language : userLanguages)
            if (!resource.language.empty() && LanguagesMatch(language, resource.language))
                return true;
    return false;
}

// How far the package's scales are from the target; the larger scale wins a tie.
std::pair<std::uint64_t, std::int64_t> ScaleDistance(const BundlePackage& package) {
    // The worst possible distance, which any real scale beats.
    std::pair<std::uint64_t, std::int64_t> best{UINT64_MAX, 0};
    for (const BundleResource& resource : package.resources) {
        if (!resource.scale) continue;
        const std::int64_t scale = *resource.scale;
        const auto distance = static_cast<std::uint64_t>(std::abs(scale - kTargetScale));
        // Pairs compare by distance first, then by the negated scale, so the smaller pair is the
        // better one. Scale 80 gives {20, -80} and scale 120 gives {20, -120}; the second is
        // smaller, so 120 wins.
        best = std::min(best, std::pair<std::uint64_t, std::int64_t>{distance, -scale});
    }
    return best;
}

// Levels are compared by their enumerator values, which must therefore rise with the feature
// level. A package without a level gives 0.
int HighestLevel(const BundlePackage& package) {
    int highest = 0;
    for (const BundleResource& resource : package.resources)
        if (resource.dxFeatureLevel)
            highest = std::max(highest, static_cast<int>(*resource.dxFeatureLevel));
    return highest;
}

std::vector<std::size_t> ChooseResources(const BundleManifest& bundle,
                                         const std::vector<std::string>& userLanguages) {
    std::vector<std::size_t> chosen;
    // Candidates held as indices until the walk ends, since a later package may still replace the
    // scale or level, or make the language fallback needless.
    std::optional<std::size_t> firstLanguage, nearestScale, highestLevel;
    bool languageMatched = false;
    for (std::size_t i = 0; i < bundle.packages.size(); ++i) {
        const BundlePackage& package = bundle.packages[i];
        if (package.type != BundlePackageType::kResource) continue;
        switch (DimensionOf(package)) {
            case Dimension::kLanguage:
                if (!firstLanguage) firstLanguage = i;
                if (MatchesUser(package, userLanguages)) {
                    chosen.push_back(i);
                    languageMatched = true;
                }
                break;
            case Dimension::kScale:
                // Strictly less, so of packages at the same distance the first in the manifest
                // stays.
                if (!nearestScale ||
                    ScaleDistance(package) < ScaleDistance(bundle.packages[*nearestScale]))
                    nearestScale = i;
                break;
            case Dimension::kDXFeatureLevel:
                if (!highestLevel ||
                    HighestLevel(package) > HighestLevel(bundle.packages[*highestLevel]))
                    highestLevel = i;
                break;
            case Dimension::kNone:
                chosen.push_back(i);
                break;
        }
    }
    // The fallback applies only when no language matched, so a language package is not added
    // twice.
    if (!languageMatched && firstLanguage) chosen.push_back(*firstLanguage);
    if (nearestScale) chosen.push_back(*nearestScale);
    if (highestLevel) chosen.push_back(*highestLevel);
    // The candidates were appended after the walk, out of order. A language package at 3 and a
    // scale package at 1 stand as {3, 1} here and leave as {1, 3}.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

}  // namespace

// Compares the shorter tag with the start of the longer, so the arguments can be swapped without
// changing the answer. An empty tag would be a prefix of everything and is refused.
bool LanguagesMatch(std::string_view user, std::string_view resource) {
    const std::string_view shorter = user.size() <= resource.size() ? user : resource;
    const std::string_view longer = user.size() <= resource.size() ? resource : user;
    if (shorter.empty()) return false;
    for (std::size_t i = 0; i < shorter.size(); ++i)
        if (Lower(shorter[i]) != Lower(longer[i])) return false;
    // The prefix must end at a subtag boundary: "en" matches "en-US" because index 2 holds '-',
    // but not "eng", where it holds 'g'. The index is in range because the longer tag has at least
    // one more character here.
    return longer.size() == shorter.size() || longer[shorter.size()] == '-';
}

std::variant<BundleChoice, ReadError> ChooseBundlePackages(
    const BundleManifest& bundle, std::uint32_t machineArchitecture,
    const std::vector<std::string>& userLanguages, std::u16string_view bundleUri) {
    const auto application = ChooseApplication(bundle, machineArchitecture);
    if (!application) {
        // An architecture code without a name still gets a message, with "unknown" in its place.
        const auto machine = identity::ArchitectureName(machineArchitecture);
        return ReadError{kInstallPackageNotFound, kInstallPackageNotFound,
                         u"Unable to install bundle " + std::u16string(bundleUri) +
                             u" because it does not have an appropriate application package "
                             u"for " +
                             std::u16string(machine ? *machine : u"unknown") + u" architecture."};
    }
    return BundleChoice{*application, ChooseResources(bundle, userLanguages)};
}

}  // namespace standin::package_file

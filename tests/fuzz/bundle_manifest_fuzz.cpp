// The bundle manifest's reader and the choice made from it, on hostile text: it must answer,
// never crash or hang, and what it accepts must be a bundle the choice can take packages from.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "package_file/bundle_choice.h"
#include "package_file/bundle_manifest.h"

namespace package_file = standin::package_file;

// The manifest text is parsed first, and only an accepted bundle goes on to the choice, whose
// result is checked against that same bundle.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvo::fuzz::Input input(data, size);
    // The first byte picks the machine, the second the user's language.
    static constexpr std::uint32_t kMachines[] = {
        PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_ARCHITECTURE_ARM,
        PROCESSOR_ARCHITECTURE_ARM64};
    // The remainder makes any byte a valid index: 5 picks AMD64. An empty input reads as 0, which
    // gives Intel here and no languages below.
    const std::uint32_t machine = kMachines[input.Byte() % 4];
    static const std::vector<std::vector<std::string>> kLanguages = {
        {}, {"en-US"}, {"de-DE", "en"}, {"fr"}};
    const std::vector<std::string>& languages = kLanguages[input.Byte() % kLanguages.size()];

    // Must follow both Byte() calls, as it takes whatever they left.
    const auto parsed = package_file::ParseBundleManifest(input.Rest());
    const auto* bundle = std::get_if<package_file::BundleManifest>(&parsed);
    if (bundle == nullptr) {
        // Refusing the text is a valid answer, provided that it says why.
        if (std::get<package_file::ManifestProblem>(parsed).reason.empty())
            kelvo::fuzz::Broken("a refusal without a reason");
        return 0;
    }
    if (bundle->packages.empty() || bundle->packages.size() > package_file::kMaxBundlePackages)
        kelvo::fuzz::Broken("a bundle accepted with no packages or too many");
    // Compared by subtraction because the sum could wrap: offset UINT64_MAX - 1 with size 2 would
    // add up to 0 and look harmless, whereas 2 > 1 is caught here.
    for (const package_file::BundlePackage& package : bundle->packages)
        if (package.size > UINT64_MAX - package.offset)
            kelvo::fuzz::Broken("a payload that runs past the last offset");

    const auto choice =
        package_file::ChooseBundlePackages(*bundle, machine, languages, u"file:///b.msixbundle");
    if (const auto* chosen = std::get_if<package_file::BundleChoice>(&choice)) {
        // The range test comes first, so the lookup behind it never indexes past the packages.
        if (chosen->application >= bundle->packages.size() ||
            bundle->packages[chosen->application].type !=
                package_file::BundlePackageType::kApplication)
            kelvo::fuzz::Broken("a choice of no application package");
        // An empty list of resources passes; each index present must name a resource package.
        for (const std::size_t index : chosen->resources)
            if (index >= bundle->packages.size() ||
                bundle->packages[index].type != package_file::BundlePackageType::kResource)
                kelvo::fuzz::Broken("a choice of no resource package");
    } else if (std::get<package_file::ReadError>(choice).errorCode !=
               package_file::kInstallPackageNotFound) {
        // An accepted manifest may still yield no choice, but kInstallPackageNotFound is the one
        // code allowed for that.
        kelvo::fuzz::Broken("a choice refused with another code");
    }
    return 0;
}

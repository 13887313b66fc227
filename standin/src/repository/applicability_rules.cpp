#include "repository/applicability_rules.h"

#include "identity/name_composition.h"
#include "repository/machine.h"

namespace standin::repository::rules {
namespace {

constexpr char16_t kUniversalFamily[] = u"Windows.Universal";

// Windows 11's first build: x64 packages run on arm64 from here on.
constexpr std::uint64_t kWindows11 = 0x000A000055F00000ull;  // 10.0.22000.0
// Windows 11 24H2: arm64 machines run no 32-bit arm package any more.
constexpr std::uint64_t kWithoutArm32 = 0x000A000065F40000ull;  // 10.0.26100.0

std::u16string ArchitectureText(std::uint32_t architecture) {
    switch (architecture) {
        case PROCESSOR_ARCHITECTURE_ARM:
            return u"ARM";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return u"ARM64";
        default: {
            const auto name = identity::ArchitectureName(architecture);
            return name ? std::u16string(*name) : Hex(static_cast<HRESULT>(architecture));
        }
    }
}

char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Windows.Universal applies to every device; any other family to the devices of that family.
bool FamilyApplies(std::u16string_view family, const control::MachineSettings& machine) {
    const std::u16string machineFamily(machine.deviceFamily.begin(), machine.deviceFamily.end());
    return SameName(family, kUniversalFamily) || SameName(family, machineFamily);
}

std::u16string NotCompatible(const Package& package) {
    return u"Windows cannot install package " + package.fullName +
           u" because this package is not compatible with the device. ";
}

DeploymentOutcome CheckDeviceFamilies(const PackageFile& file,
                                      const control::MachineSettings& machine) {
    if (file.deviceFamilies.empty()) return DeploymentOutcome::Success();
    // Of the families that apply, the one nearest to the machine's OS version.
    const package_file::TargetDeviceFamily* nearest = nullptr;
    std::u16string families;
    for (const auto& family : file.deviceFamilies) {
        families += (families.empty() ? u"" : u", ") + family.name;
        if (!FamilyApplies(family.name, machine)) continue;
        if (family.minVersion <= machine.osVersion) return DeploymentOutcome::Success();
        if (nearest == nullptr || family.minVersion < nearest->minVersion) nearest = &family;
    }
    if (nearest == nullptr)
        return {kPrerequisiteFailed, kPrerequisiteFailed,
                NotCompatible(file.package) +
                    u"The package can only be installed on the following device families: " +
                    families};
    return {kPrerequisiteFailed, kPrerequisiteFailed,
            NotCompatible(file.package) + u"The package requires OS version " +
                VersionText(nearest->minVersion) + u" or higher on the " + nearest->name +
                u" device family. The device is currently running OS version " +
                VersionText(machine.osVersion) + u"."};
}

bool MainPackageOnMachine(const std::u16string& familyName,
                          const std::optional<std::string>& user) {
    for (const Package& onMachine : PackagesOfFamily(familyName))
        if (!onMachine.isResourcePackage && (!user || IsRegistered(onMachine.fullName, *user)))
            return true;
    return false;
}

}  // namespace

bool MachineRuns(const control::MachineSettings& machine, std::uint32_t architecture) {
    if (architecture == PROCESSOR_ARCHITECTURE_NEUTRAL || architecture == machine.architecture)
        return true;
    switch (machine.architecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return architecture == PROCESSOR_ARCHITECTURE_INTEL;
        case PROCESSOR_ARCHITECTURE_ARM64:
            return architecture == PROCESSOR_ARCHITECTURE_INTEL ||
                   architecture == PROCESSOR_ARCHITECTURE_IA32_ON_ARM64 ||
                   (architecture == PROCESSOR_ARCHITECTURE_AMD64 &&
                    machine.osVersion >= kWindows11) ||
                   (architecture == PROCESSOR_ARCHITECTURE_ARM &&
                    machine.osVersion < kWithoutArm32);
        default:
            return false;
    }
}

DeploymentOutcome CheckApplicability(const PackageFile& file,
                                     const control::MachineSettings& machine) {
    if (!MachineRuns(machine, file.package.architecture))
        return {kWrongProcessorArchitecture, kWrongProcessorArchitecture,
                u"Windows cannot install package " + file.package.name +
                    u" because the package requires architecture " +
                    ArchitectureText(file.package.architecture) +
                    u", but this computer has architecture " +
                    ArchitectureText(machine.architecture) + u"."};
    return CheckDeviceFamilies(file, machine);
}

DeploymentOutcome CheckMainPackage(const PackageFile& file, const std::vector<PackageFile>& request,
                                   const std::optional<std::string>& user) {
    const Package& package = file.package;
    if (!package.isResourcePackage && !package.mainPackage) return DeploymentOutcome::Success();
    const std::u16string mainName = package.mainPackage ? package.mainPackage->name : package.name;
    const std::u16string mainPublisher =
        package.mainPackage ? package.mainPackage->publisher : package.publisher;
    const std::u16string mainFamily = FamilyOf(Dependency{mainName, mainPublisher, 0});
    for (const PackageFile& other : request)
        if (&other != &file && !other.package.isResourcePackage &&
            other.package.familyName == mainFamily)
            return DeploymentOutcome::Success();
    if (MainPackageOnMachine(mainFamily, user)) return DeploymentOutcome::Success();

    const std::u16string named = u"\"" + mainName + u"\" published by \"" + mainPublisher + u"\"";
    if (package.isResourcePackage)
        return {kResolveDependencyFailed, kResolveDependencyFailed,
                u"Windows cannot install package " + file.package.fullName +
                    u" because the main package of this resource package could not be found. "
                    u"Provide the main package " +
                    named + u" along with this package to install, or install it first."};
    return {kOptionalPackageRequiresMainPackage, kOptionalPackageRequiresMainPackage,
            u"Windows cannot install package " + file.package.fullName +
                u" because this optional package requires its main package " + named +
                u", which is not installed. Install the main package first and try again."};
}

DeploymentOutcome CheckRequest(const std::vector<PackageFile>& request,
                               const std::optional<std::string>& user) {
    const control::MachineSettings machine = Machine();
    // The package asked for first, then the packages given with it.
    for (auto file = request.rbegin(); file != request.rend(); ++file)
        if (auto applies = CheckApplicability(*file, machine); !applies.Succeeded()) return applies;
    for (auto file = request.rbegin(); file != request.rend(); ++file)
        if (auto main = CheckMainPackage(*file, request, user); !main.Succeeded()) return main;
    std::vector<Package> given;
    for (std::size_t i = 0; i + 1 < request.size(); ++i) given.push_back(request[i].package);
    return ResolveDependencies(request.back().package, given);
}

}  // namespace standin::repository::rules

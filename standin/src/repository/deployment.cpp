#include "repository/deployment.h"

#include "identity/name_composition.h"
#include "package_file/package_file.h"
#include "runtime/trace.h"

namespace standin::repository {
namespace {

std::u16string Hex(HRESULT code) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"0x";
    for (int shift = 28; shift >= 0; shift -= 4)
        text.push_back(kDigits[(static_cast<std::uint32_t>(code) >> shift) & 0xF]);
    return text;
}

std::u16string VersionText(std::uint64_t version) {
    return identity::FormatVersion(version);
}

// A package read from its file, with the names the platform gives it.
struct Candidate {
    Package package;
};

DeploymentOutcome Read(const PackageLocation& location, Candidate& candidate) {
    if (!location.path) {
        return {kOpenPackageFailed, E_INVALIDARG,
                u"error " + Hex(E_INVALIDARG) + u": Opening the package from location " +
                    location.uri + u" failed: only local file: URIs are supported."};
    }
    const package_file::ReadResult read = package_file::Read(*location.path);
    if (!read.ok())
        return {read.error().errorCode, read.error().extendedErrorCode, read.error().errorText};
    const package_file::PackageManifest& manifest = read.manifest();
    auto package = MakePackage(manifest.name, manifest.publisher, manifest.version,
                               manifest.processorArchitecture, manifest.resourceId);
    if (!package)
        return {kInvalidPackage, kInvalidPackage,
                u"Windows cannot install package from location " + location.uri +
                    u" because its identity is not valid."};
    package->isFramework = manifest.isFramework;
    package->contentHash = manifest.contentHash;
    package->protocols = manifest.protocols;
    for (const auto& dependency : manifest.dependencies)
        package->dependencies.push_back(
            {dependency.name, dependency.publisher, dependency.minVersion});
    candidate.package = std::move(*package);
    return DeploymentOutcome::Success();
}

std::u16string FamilyOf(const Dependency& dependency) {
    return dependency.name + u"_" + identity::PublisherId(dependency.publisher);
}

bool Satisfies(const Package& package, const Dependency& dependency) {
    return package.familyName == FamilyOf(dependency) && package.version >= dependency.minVersion;
}

// A dependency is met by a package given with the request or one already on the machine.
DeploymentOutcome ResolveDependencies(const Package& package, const std::vector<Candidate>& given) {
    for (const Dependency& dependency : package.dependencies) {
        bool met = false;
        for (const Candidate& candidate : given)
            met = met || Satisfies(candidate.package, dependency);
        std::u16string installed;
        for (const Package& onMachine : PackagesOfFamily(FamilyOf(dependency))) {
            met = met || Satisfies(onMachine, dependency);
            installed += (installed.empty() ? u"" : u", ") + onMachine.fullName;
        }
        if (met) continue;
        const auto architecture = identity::ArchitectureName(package.architecture);
        return {kResolveDependencyFailed, kResolveDependencyFailed,
                u"Windows cannot install package " + package.fullName +
                    u" because this package depends on a framework that could not be found. "
                    u"Provide the framework \"" +
                    dependency.name + u"\" published by \"" + dependency.publisher +
                    u"\", with neutral or " +
                    std::u16string(architecture ? *architecture : u"neutral") +
                    u" processor architecture and minimum version " +
                    VersionText(dependency.minVersion) +
                    u", along with this package to install. The frameworks with name \"" +
                    dependency.name + u"\" currently installed are: {" + installed + u"}"};
    }
    return DeploymentOutcome::Success();
}

// What registering `package` for `user` would change, or why it is refused.
struct Step {
    Package package;
    bool storeOnMachine = true;
    std::vector<std::u16string> replaces;  // older versions of the family for this user
};

DeploymentOutcome Plan(const Package& package, bool forceApplicationShutdown,
                       const std::string& user, Step& step) {
    step.package = package;
    if (auto existing = FindPackage(package.fullName)) {
        if (existing->contentHash != package.contentHash)
            return {kPackageAlreadyExists, kPackageAlreadyExists,
                    u"Windows cannot install package " + package.fullName +
                        u" because a package with the same identity but different contents "
                        u"is already installed."};
        step.storeOnMachine = false;
    }
    if (package.isFramework) return DeploymentOutcome::Success();  // versions live side by side
    for (const Package& other : PackagesOfFamily(package.familyName)) {
        if (other.fullName == package.fullName || !IsRegistered(other.fullName, user)) continue;
        if (other.version > package.version)
            return {kPackageDowngrade, kPackageDowngrade,
                    u"Windows cannot install package " + package.fullName +
                        u" because it has version " + VersionText(package.version) +
                        u". A higher version " + VersionText(other.version) +
                        u" of this package is already installed."};
        if (AppsRunning(other.fullName) && !forceApplicationShutdown)
            return {kPackagesInUse, kPackagesInUse,
                    u"error 0x80073D02: Unable to install because the following apps need to be "
                    u"closed " +
                        other.fullName + u"."};
        step.replaces.push_back(other.fullName);
    }
    return DeploymentOutcome::Success();
}

void Apply(const Step& step, const std::string& user) {
    for (const auto& old : step.replaces) {
        SetAppsRunning(old, false);
        Unregister(old, user);
        if (RegisteredUsers(old).empty()) RemovePackage(old);
    }
    if (step.storeOnMachine) PutPackage(step.package);
    Register(step.package.fullName, user);
}

}  // namespace

std::optional<Package> MakePackage(const std::u16string& name, const std::u16string& publisher,
                                   std::uint64_t version, std::uint32_t architecture,
                                   const std::u16string& resourceId) {
    identity::PackageIdentity id;
    id.name = name;
    id.publisher = publisher;
    id.version = version;
    id.architecture = architecture;
    id.resourceId = resourceId;
    auto fullName = identity::ComposeFullName(id);
    auto familyName = identity::ComposeFamilyName(id);
    if (!fullName || !familyName) return std::nullopt;
    Package package;
    package.fullName = std::move(*fullName);
    package.familyName = std::move(*familyName);
    package.name = name;
    package.publisher = publisher;
    package.version = version;
    package.architecture = architecture;
    package.resourceId = resourceId;
    return package;
}

DeploymentOutcome AddPackage(const PackageLocation& package,
                             const std::vector<PackageLocation>& dependencies,
                             bool forceApplicationShutdown, const std::string& user) {
    Candidate main;
    if (auto read = Read(package, main); !read.Succeeded()) return read;
    std::vector<Candidate> given(dependencies.size());
    for (std::size_t i = 0; i < dependencies.size(); ++i)
        if (auto read = Read(dependencies[i], given[i]); !read.Succeeded()) return read;
    if (auto resolved = ResolveDependencies(main.package, given); !resolved.Succeeded())
        return resolved;

    // Everything is checked before anything changes.
    std::vector<Step> steps(given.size() + 1);
    for (std::size_t i = 0; i < given.size(); ++i)
        if (auto planned = Plan(given[i].package, forceApplicationShutdown, user, steps[i]);
            !planned.Succeeded())
            return planned;
    if (auto planned = Plan(main.package, forceApplicationShutdown, user, steps.back());
        !planned.Succeeded())
        return planned;
    for (const Step& step : steps) Apply(step, user);
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository

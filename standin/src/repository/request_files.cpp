#include "repository/request_files.h"

#include "package_file/bundle_choice.h"
#include "package_file/bundle_file.h"
#include "package_file/trust_list.h"
#include "repository/machine.h"

namespace standin::repository::rules {
namespace {

// What one location gave: its packages (a bundle's application package last), the bundle's
// record, and how to read it again.
struct LocationFiles {
    std::vector<PackageFile> files;
    std::optional<Bundle> bundle;
    PayloadCheck check;
};

DeploymentOutcome Refused(const package_file::ReadError& error) {
    return {error.errorCode, error.extendedErrorCode, error.errorText};
}

DeploymentOutcome ReadPackage(const PackageLocation& location, const package_file::TrustList& trust,
                              LocationFiles& read) {
    const package_file::ReadResult file =
        package_file::Read(*location.path, trust, package_file::UnsignedPackages::Refused);
    if (!file.ok()) return Refused(file.error());
    read.files.emplace_back();
    if (auto made = FromManifest(file.manifest(), location.uri, read.files.back());
        !made.Succeeded())
        return made;
    read.check = {*location.path, file.manifest().contentHash, {}};
    return DeploymentOutcome::Success();
}

// The bundle's packages that this machine installs, as packages of their own.
DeploymentOutcome ReadBundle(const PackageLocation& location, const package_file::TrustList& trust,
                             LocationFiles& read) {
    auto opened = package_file::ReadBundle(*location.path, trust);
    if (auto* error = std::get_if<package_file::ReadError>(&opened)) return Refused(*error);
    const package_file::BundleFile& bundle = std::get<package_file::BundleFile>(opened);
    const control::MachineSettings machine = Machine();
    auto chosen = package_file::ChooseBundlePackages(bundle.manifest, machine.architecture,
                                                     machine.languages, location.uri);
    if (auto* error = std::get_if<package_file::ReadError>(&chosen)) return Refused(*error);
    const package_file::BundleChoice& choice = std::get<package_file::BundleChoice>(chosen);

    auto record = MakePackage(bundle.manifest.name, bundle.manifest.publisher,
                              bundle.manifest.version, PROCESSOR_ARCHITECTURE_NEUTRAL, u"~");
    if (!record)
        return {kInvalidPackage, kInvalidPackage,
                u"Windows cannot install bundle from location " + location.uri +
                    u" because its identity is not valid."};
    read.bundle = Bundle{record->fullName,
                         record->familyName,
                         record->name,
                         record->publisher,
                         record->version,
                         bundle.contentHash,
                         {}};
    read.check = {*location.path, bundle.contentHash, {}};
    std::vector<std::size_t> order = choice.resources;
    order.push_back(choice.application);  // the application package last
    for (const std::size_t index : order) {
        read.files.emplace_back();
        if (auto made = FromManifest(bundle.payloads[index], location.uri, read.files.back());
            !made.Succeeded())
            return made;
        read.check.payloads.push_back(bundle.manifest.packages[index]);
    }
    read.bundle->packages.push_back(read.files.back().package.fullName);
    for (std::size_t i = 0; i + 1 < read.files.size(); ++i)
        read.bundle->packages.push_back(read.files[i].package.fullName);
    return DeploymentOutcome::Success();
}

DeploymentOutcome ReadLocation(const PackageLocation& location,
                               const package_file::TrustList& trust, LocationFiles& read) {
    if (!location.path) {
        return {kOpenPackageFailed, E_INVALIDARG,
                u"error " + Hex(E_INVALIDARG) + u": Opening the package from location " +
                    location.uri + u" failed: only local file: URIs are supported."};
    }
    return package_file::IsBundle(*location.path) ? ReadBundle(location, trust, read)
                                                  : ReadPackage(location, trust, read);
}

void Take(LocationFiles& read, RequestFiles& request) {
    for (PackageFile& file : read.files) request.files.push_back(std::move(file));
    if (read.bundle) request.bundles.push_back(std::move(*read.bundle));
}

}  // namespace

DeploymentOutcome ReadRequest(const PackageLocation& package,
                              const std::vector<PackageLocation>& dependencies,
                              RequestFiles& request) {
    const package_file::TrustList trust = package_file::LoadTrustList(TrustedCertificates());
    LocationFiles asked;
    if (auto read = ReadLocation(package, trust, asked); !read.Succeeded()) return read;
    request.checks.push_back(asked.check);
    for (const PackageLocation& dependency : dependencies) {
        LocationFiles given;
        if (auto read = ReadLocation(dependency, trust, given); !read.Succeeded()) return read;
        request.checks.push_back(given.check);
        Take(given, request);
    }
    Take(asked, request);
    return DeploymentOutcome::Success();
}

DeploymentOutcome CheckPayloads(const RequestFiles& request) {
    for (const PayloadCheck& check : request.checks) {
        const auto error =
            !check.payloads.empty()
                ? package_file::CheckBundlePayloads(check.path, check.contentHash, check.payloads)
                : package_file::CheckPayload(check.path, check.contentHash);
        if (error) return Refused(*error);
    }
    return DeploymentOutcome::Success();
}

}  // namespace standin::repository::rules

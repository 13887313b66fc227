// "Windows.Management.Deployment.PackageManager": the deployment requests and queries of the
// calling user, with its IPackageManager2, 6 and 8 views.
#pragma once

#include <string>

#include "platform/abi/deployment.h"
#include "runtime/object.h"

namespace standin::classes {

// One object answers all these interfaces and keeps a single piece of state, the user it acts for.
// Deployment work that concerns one user gets a copy of that name, since it may outlive the
// manager; queries fall back on it when the caller names no user. IAgileObject marks the object as
// callable from any thread without a proxy, so its methods must not depend on the thread that made
// it.
class PackageManager final
    : public Object<PackageManager, kelvo::abi::IPackageManager, kelvo::abi::IPackageManager2,
                    kelvo::abi::IPackageManager6, kelvo::abi::IPackageManager8, IAgileObject> {
public:
    // The activation factory holds its own copy of this literal, so a change to one has to be made
    // in both.
    static constexpr const char16_t* kRuntimeClassName =
        u"Windows.Management.Deployment.PackageManager";

    // The manager acts for the user who was the caller when it was made.
    PackageManager();

    // IPackageManager
    HRESULT STDMETHODCALLTYPE AddPackageAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions deploymentOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE UpdatePackageAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions deploymentOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    // Removes the package for the manager's own user; removal for all users goes through
    // RemovePackageWithOptionsAsync. The name is copied during the call, so the caller may free
    // its string once the call returns. A removal that fails is reported by the operation's
    // outcome and not by the HRESULT returned here, which covers only the start.
    HRESULT STDMETHODCALLTYPE RemovePackageAsync(
        HSTRING packageFullName, kelvo::abi::IDeploymentOperation** operation) override;
    // Passes on just the package and its dependencies, with no user and no options, because
    // staging installs a package for no one. The dependency list may be empty but not null: a null
    // list fails with E_POINTER, as does a null package URI.
    HRESULT STDMETHODCALLTYPE StagePackageAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE RegisterPackageAsync(
        kelvo::abi::IUriRuntimeClass* manifestUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions deploymentOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE FindPackages(kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(
        HSTRING userSecurityId, kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE
    FindPackagesByNamePublisher(HSTRING packageName, HSTRING packagePublisher,
                                kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(
        HSTRING userSecurityId, HSTRING packageName, HSTRING packagePublisher,
        kelvo::abi::PackageIterable** packages) override;
    // Answers with the security identifier of each user the package is registered for, each marked
    // as installed. The caller must be elevated even to ask about a package registered only for
    // itself.
    HRESULT STDMETHODCALLTYPE FindUsers(HSTRING packageFullName,
                                        kelvo::abi::PackageUserIterable** users) override;
    HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING packageFullName,
                                              kelvo::abi::PackageState packageState) override;
    // Succeeds with a null package when no user has it registered, so callers have to test the
    // pointer as well as the HRESULT. A package that is only staged gives this same null answer.
    HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING packageFullName,
                                                           kelvo::abi::IPackage** package) override;
    HRESULT STDMETHODCALLTYPE
    CleanupPackageForUserAsync(HSTRING packageName, HSTRING userSecurityId,
                               kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyName(
        HSTRING packageFamilyName, kelvo::abi::PackageIterable** packages) override;
    // Returns those packages of the family that are registered for one user, leaving out the ones
    // that are staged or belong to other users. A null identifier stands for the manager's own
    // user, who may also be named outright without elevation.
    HRESULT STDMETHODCALLTYPE
    FindPackagesByUserSecurityIdPackageFamilyName(HSTRING userSecurityId, HSTRING packageFamilyName,
                                                  kelvo::abi::PackageIterable** packages) override;
    // Like FindPackageByPackageFullName, but judged for one user and open to callers who are not
    // elevated when that user is the manager's own. If a package is registered only for user A, an
    // elevated query for user B succeeds with a null package although the repository knows it.
    HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(
        HSTRING userSecurityId, HSTRING packageFullName, kelvo::abi::IPackage** package) override;

    // IPackageManager2
    HRESULT STDMETHODCALLTYPE RemovePackageWithOptionsAsync(
        HSTRING packageFullName, kelvo::abi::RemovalOptions removalOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE StagePackageWithOptionsAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions deploymentOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    // Names both the package and its dependencies by full name and not by URI, so it reads a list
    // of strings. That list may be empty but not null. ForceApplicationShutdown is the one option
    // that affects the work; other bits are accepted without effect, whereas AddPackageAsync
    // refuses them with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE RegisterPackageByFullNameAsync(
        HSTRING mainPackageFullName, kelvo::abi::StringIterable* dependencyPackageFullNames,
        kelvo::abi::DeploymentOptions deploymentOptions,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE FindPackagesWithPackageTypes(
        kelvo::abi::PackageTypes packageTypes, kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdWithPackageTypes(
        HSTRING userSecurityId, kelvo::abi::PackageTypes packageTypes,
        kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisherWithPackageTypes(
        HSTRING packageName, HSTRING packagePublisher, kelvo::abi::PackageTypes packageTypes,
        kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisherWithPackageTypes(
        HSTRING userSecurityId, HSTRING packageName, HSTRING packagePublisher,
        kelvo::abi::PackageTypes packageTypes, kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyNameWithPackageTypes(
        HSTRING packageFamilyName, kelvo::abi::PackageTypes packageTypes,
        kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyNameWithPackageTypes(
        HSTRING userSecurityId, HSTRING packageFamilyName, kelvo::abi::PackageTypes packageTypes,
        kelvo::abi::PackageIterable** packages) override;
    HRESULT STDMETHODCALLTYPE StageUserDataAsync(
        HSTRING packageFullName, kelvo::abi::IDeploymentOperation** operation) override;

    // IPackageManager6
    HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(
        HSTRING packageFamilyName, kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE AddPackageByAppInstallerFileAsync(
        kelvo::abi::IUriRuntimeClass* appInstallerFileUri, UINT32 options,
        IInspectable* targetVolume, kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE RequestAddPackageByAppInstallerFileAsync(
        kelvo::abi::IUriRuntimeClass* appInstallerFileUri, UINT32 options,
        IInspectable* targetVolume, kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE AddPackageToVolumeAndRelatedSetAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions options, IInspectable* targetVolume,
        kelvo::abi::StringIterable* optionalPackageFamilyNames,
        kelvo::abi::UriIterable* packageUrisToInstall, kelvo::abi::UriIterable* relatedPackageUris,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE StagePackageToVolumeAndRelatedSetAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions options, IInspectable* targetVolume,
        kelvo::abi::StringIterable* optionalPackageFamilyNames,
        kelvo::abi::UriIterable* packageUrisToInstall, kelvo::abi::UriIterable* relatedPackageUris,
        kelvo::abi::IDeploymentOperation** operation) override;
    HRESULT STDMETHODCALLTYPE RequestAddPackageAsync(
        kelvo::abi::IUriRuntimeClass* packageUri, kelvo::abi::UriIterable* dependencyPackageUris,
        kelvo::abi::DeploymentOptions deploymentOptions, IInspectable* targetVolume,
        kelvo::abi::StringIterable* optionalPackageFamilyNames,
        kelvo::abi::UriIterable* relatedPackageUris,
        kelvo::abi::IDeploymentOperation** operation) override;

    // IPackageManager8
    HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(
        HSTRING packageFamilyName, kelvo::abi::IDeploymentOperation** operation) override;

    // Refers to the manager's own string, so it is valid only while the manager lives. Work that
    // runs later has to capture a copy.
    const std::string& User() const noexcept { return user_; }

private:
    // Set at construction: a manager made while user A is current still acts for A after user B
    // becomes current. Elevation is not kept here but read afresh by the requests that need it.
    // The text is UTF-8, the form to which a query's security identifier is converted before the
    // two are compared.
    std::string user_;
};

}  // namespace standin::classes

// Windows.Management.Deployment and Windows.ApplicationModel: the package manager, its
// deployment operations and results, packages and package users.
#pragma once

#include "platform/abi/foundation.h"

namespace kelvo::abi {

using DeploymentOptions = UINT32;
constexpr DeploymentOptions kDeploymentOptionsNone = 0x0;
// Lets the platform close running apps that hold the package. Without this bit, a package in use
// can end the deployment with 0x80073D02, which MapDeploymentError reports as PackagesInUse.
constexpr DeploymentOptions kDeploymentOptionsForceApplicationShutdown = 0x1;

using RemovalOptions = UINT32;
constexpr RemovalOptions kRemovalOptionsNone = 0x0;
// A single bit (bit 19) of RemovalOptions. Only RemovePackageWithOptionsAsync on IPackageManager2
// takes these options; RemovePackageAsync on IPackageManager has no parameter for them.
constexpr RemovalOptions kRemovalOptionsRemoveForAllUsers = 0x80000;

using PackageTypes = UINT32;
using PackageState = INT32;
using PackageInstallState = INT32;

// Passed by value to the progress delegate, so field order and the total size of 8 bytes are part
// of the calling convention and must stay as they are.
struct DeploymentProgress {
    INT32 state;
    UINT32 percentage;
};

// What a deployment operation yields from GetResults. Its first method sits in slot 6, after three
// slots from IUnknown and three from IInspectable; the declaration order below is therefore the
// binary contract, not a matter of style.
struct IDeploymentResult : IInspectable {
    // The caller owns the returned HSTRING and must delete it.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorText(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ActivityId(GUID* value) = 0;
    // Two codes are in play: the return value says whether the getter worked, while *value holds
    // the deployment's own error. For example 0x80073CFB has high half 0x8007 and low half 0x3CFB
    // = 15611, so MapDeploymentError gives PackageAlreadyExists.
    virtual HRESULT STDMETHODCALLTYPE get_ExtendedErrorCode(HRESULT* value) = 0;

protected:
    // Protected and non-virtual on purpose: a virtual destructor would add entries to the vtable
    // and break the match with the platform, and a public one would permit delete on an object
    // whose lifetime belongs to Release.
    ~IDeploymentResult() = default;
};
KELVO_ABI_IID(IDeploymentResult, 0x2563b9ae, 0xb77d, 0x4c1f, 0x8a, 0x7b, 0x20, 0xe6, 0xad, 0x51,
              0x5e, 0xf3);

// IAsyncOperationWithProgress<DeploymentResult, DeploymentProgress> and its two delegates.
struct IDeploymentOperation;

using IDeploymentCompletedHandler = IAsyncDelegate<IDeploymentOperation, AsyncStatus>;
// Identifies this one instantiation of the generic delegate. A handler object has to answer
// QueryInterface for exactly this value, and the launch operation's handler has a different one.
KELVO_ABI_IID(IDeploymentCompletedHandler, 0x6e1c7129, 0x61e0, 0x5d88, 0x9f, 0xd4, 0xf3, 0xce, 0x65,
              0xa0, 0x57, 0x19);

using IDeploymentProgressHandler = IAsyncDelegate<IDeploymentOperation, DeploymentProgress>;
KELVO_ABI_IID(IDeploymentProgressHandler, 0xf1b926d1, 0x1796, 0x597a, 0x9b, 0xea, 0x6c, 0x64, 0x49,
              0xd0, 0x3e, 0xef);

// Carries only the typed part of an operation. Status, error code and cancellation live on
// IAsyncInfo, a separate interface of the same object, which is why AttachAndWait calls
// QueryInterface before it can cancel.
struct IDeploymentOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Progress(IDeploymentProgressHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Progress(IDeploymentProgressHandler** handler) = 0;
    // May be set once per operation; a second assignment is refused. An operation that has already
    // finished still invokes a handler attached late, so attaching after the start loses no
    // completion.
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IDeploymentCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IDeploymentCompletedHandler** handler) = 0;
    // Meaningful only once the operation has left Started; an earlier call fails instead of
    // blocking. On success the caller owns a reference to the result.
    virtual HRESULT STDMETHODCALLTYPE GetResults(IDeploymentResult** results) = 0;

protected:
    ~IDeploymentOperation() = default;
};
KELVO_ABI_IID(IDeploymentOperation, 0x5a97aab7, 0xb6ea, 0x55ac, 0xa5, 0xdc, 0xd5, 0xb1, 0x64, 0xd9,
              0x4e, 0x94);

// The object-valued getters are typed as IInspectable, which keeps the slots correct because every
// interface pointer has the same size. To use such a value, query it for its specific interface
// first.
struct IPackage : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InstalledLocation(IInspectable** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsFramework(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Dependencies(IInspectable** value) = 0;

protected:
    ~IPackage() = default;
};
KELVO_ABI_IID(IPackage, 0x163c792f, 0xbd75, 0x413c, 0xbf, 0x23, 0xb1, 0xfe, 0x7b, 0x95, 0xd8, 0x25);

// One entry of the FindUsers answer: a user's security identifier paired with the install state of
// the package for that user.
struct IPackageUserInformation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_UserSecurityId(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InstallState(PackageInstallState* value) = 0;

protected:
    ~IPackageUserInformation() = default;
};
KELVO_ABI_IID(IPackageUserInformation, 0xf6383423, 0xfa09, 0x4cbc, 0x90, 0x55, 0x15, 0xca, 0x27,
              0x5e, 0x2e, 0x7e);

// Each instantiation of a generic interface has its own identifier, so the element type alone
// cannot supply it. Using a collection of another element type needs a further specialisation, or
// the static_assert in IidOf stops the build.
KELVO_ABI_IID(IIterable<IPackage*>, 0x69ad6aa7, 0x0c49, 0x5f27, 0xa5, 0xeb, 0xef, 0x4d, 0x59, 0x46,
              0x7b, 0x6d);
KELVO_ABI_IID(IIterator<IPackage*>, 0x0217f069, 0x025c, 0x5ee6, 0xa8, 0x7f, 0xe7, 0x82, 0xe3, 0xb6,
              0x23, 0xae);
KELVO_ABI_IID(IIterable<IPackageUserInformation*>, 0x341348b9, 0x52c8, 0x5b57, 0x9e, 0x91, 0xf1,
              0x9f, 0x2a, 0x05, 0xb1, 0x88);
KELVO_ABI_IID(IIterator<IPackageUserInformation*>, 0x75660566, 0xae43, 0x5858, 0xad, 0xa6, 0xd5,
              0x7d, 0xda, 0xe9, 0x02, 0x77);

using UriIterable = IIterable<IUriRuntimeClass*>;
using StringIterable = IIterable<HSTRING>;
using PackageIterable = IIterable<IPackage*>;
using PackageUserIterable = IIterable<IPackageUserInformation*>;

// The base interface of the package manager object. Methods not called still hold their places:
// removing or moving one would make every later call land on the wrong function with no compile
// error.
struct IPackageManager : IInspectable {
    // The returned HRESULT covers only starting the work. The deployment's outcome arrives later
    // through *operation, whose reference the caller owns and which can be handed to
    // WaitForCompletion.
    virtual HRESULT STDMETHODCALLTYPE AddPackageAsync(IUriRuntimeClass* packageUri,
                                                      UriIterable* dependencyPackageUris,
                                                      DeploymentOptions deploymentOptions,
                                                      IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdatePackageAsync(IUriRuntimeClass* packageUri,
                                                         UriIterable* dependencyPackageUris,
                                                         DeploymentOptions deploymentOptions,
                                                         IDeploymentOperation** operation) = 0;
    // Takes a full name, which includes version and architecture and so picks out one exact
    // package, unlike a family name.
    virtual HRESULT STDMETHODCALLTYPE RemovePackageAsync(HSTRING packageFullName,
                                                         IDeploymentOperation** operation) = 0;
    // Staging places the package's files on the machine without registering it for a user, so a
    // later registration is what makes it usable.
    virtual HRESULT STDMETHODCALLTYPE StagePackageAsync(IUriRuntimeClass* packageUri,
                                                        UriIterable* dependencyPackageUris,
                                                        IDeploymentOperation** operation) = 0;
    // The URI points to a package manifest, not to a package file as in AddPackageAsync.
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageAsync(IUriRuntimeClass* manifestUri,
                                                           UriIterable* dependencyPackageUris,
                                                           DeploymentOptions deploymentOptions,
                                                           IDeploymentOperation** operation) = 0;
    // Covers all users and so needs administrative rights; the variants that take a user security
    // identifier narrow the search to one user.
    virtual HRESULT STDMETHODCALLTYPE FindPackages(PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityId(HSTRING userSecurityId,
                                                                   PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisher(HSTRING packageName,
                                                                  HSTRING packagePublisher,
                                                                  PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisher(
        HSTRING userSecurityId, HSTRING packageName, HSTRING packagePublisher,
        PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindUsers(HSTRING packageFullName,
                                                PackageUserIterable** users) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPackageState(HSTRING packageFullName,
                                                      PackageState packageState) = 0;
    // Returns a single object rather than a collection. A package that is not found gives a null
    // *package, so the pointer needs a check as well as the HRESULT.
    virtual HRESULT STDMETHODCALLTYPE FindPackageByPackageFullName(HSTRING packageFullName,
                                                                   IPackage** package) = 0;
    virtual HRESULT STDMETHODCALLTYPE CleanupPackageForUserAsync(
        HSTRING packageName, HSTRING userSecurityId, IDeploymentOperation** operation) = 0;
    // A family name leaves out version and architecture, so several packages can match, and the
    // answer is a collection.
    virtual HRESULT STDMETHODCALLTYPE
    FindPackagesByPackageFamilyName(HSTRING packageFamilyName, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyName(
        HSTRING userSecurityId, HSTRING packageFamilyName, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackageByUserSecurityIdPackageFullName(
        HSTRING userSecurityId, HSTRING packageFullName, IPackage** package) = 0;

protected:
    ~IPackageManager() = default;
};
KELVO_ABI_IID(IPackageManager, 0x9a7d4b65, 0x5e8f, 0x4fc7, 0xa2, 0xe5, 0x7f, 0x69, 0x25, 0xcb, 0x8b,
              0x53);

// Not an extension of IPackageManager in the binary sense: it derives from IInspectable, its own
// methods start again at slot 6, and it is reached by QueryInterface on the same object. Casting
// one pointer to the other would call the wrong methods.
struct IPackageManager2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    RemovePackageWithOptionsAsync(HSTRING packageFullName, RemovalOptions removalOptions,
                                  IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageWithOptionsAsync(
        IUriRuntimeClass* packageUri, UriIterable* dependencyPackageUris,
        DeploymentOptions deploymentOptions, IDeploymentOperation** operation) = 0;
    // Works on packages already present on the machine, hence full names for the package and its
    // dependencies instead of URIs.
    virtual HRESULT STDMETHODCALLTYPE RegisterPackageByFullNameAsync(
        HSTRING mainPackageFullName, StringIterable* dependencyPackageFullNames,
        DeploymentOptions deploymentOptions, IDeploymentOperation** operation) = 0;
    // The WithPackageTypes variants mirror the searches of IPackageManager and add a bit mask that
    // selects which kinds of package are returned.
    virtual HRESULT STDMETHODCALLTYPE FindPackagesWithPackageTypes(PackageTypes packageTypes,
                                                                   PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdWithPackageTypes(
        HSTRING userSecurityId, PackageTypes packageTypes, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByNamePublisherWithPackageTypes(
        HSTRING packageName, HSTRING packagePublisher, PackageTypes packageTypes,
        PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdNamePublisherWithPackageTypes(
        HSTRING userSecurityId, HSTRING packageName, HSTRING packagePublisher,
        PackageTypes packageTypes, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByPackageFamilyNameWithPackageTypes(
        HSTRING packageFamilyName, PackageTypes packageTypes, PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPackagesByUserSecurityIdPackageFamilyNameWithPackageTypes(
        HSTRING userSecurityId, HSTRING packageFamilyName, PackageTypes packageTypes,
        PackageIterable** packages) = 0;
    virtual HRESULT STDMETHODCALLTYPE StageUserDataAsync(HSTRING packageFullName,
                                                         IDeploymentOperation** operation) = 0;

protected:
    ~IPackageManager2() = default;
};
KELVO_ABI_IID(IPackageManager2, 0xf7aad08d, 0x0840, 0x46f2, 0xb5, 0xd8, 0xca, 0xd4, 0x76, 0x93,
              0xa0, 0x95);

// Only the methods that are called are typed; the others keep their slots.
struct IPackageManager6 : IInspectable {
    // Takes a family name and makes an already staged package available to users of the machine,
    // including ones who sign in for the first time later.
    virtual HRESULT STDMETHODCALLTYPE ProvisionPackageForAllUsersAsync(
        HSTRING packageFamilyName, IDeploymentOperation** operation) = 0;
    // targetVolume is declared as IInspectable, but the platform reads it as a package volume's
    // default interface, so passing an unrelated interface pointer compiles and then misbehaves.
    // The options are a separate set of flags, not DeploymentOptions.
    virtual HRESULT STDMETHODCALLTYPE AddPackageByAppInstallerFileAsync(
        IUriRuntimeClass* appInstallerFileUri, UINT32 options, IInspectable* targetVolume,
        IDeploymentOperation** operation) = 0;
    // The Request variants may involve the user, for instance to confirm the installation, so the
    // operation can stay in Started much longer than its counterpart without the prefix.
    virtual HRESULT STDMETHODCALLTYPE RequestAddPackageByAppInstallerFileAsync(
        IUriRuntimeClass* appInstallerFileUri, UINT32 options, IInspectable* targetVolume,
        IDeploymentOperation** operation) = 0;
    // Three parameters share the type UriIterable*, so swapping two of them compiles. Dependencies
    // come before the volume; packages to install and related packages come after the family
    // names, in that order.
    virtual HRESULT STDMETHODCALLTYPE AddPackageToVolumeAndRelatedSetAsync(
        IUriRuntimeClass* packageUri, UriIterable* dependencyPackageUris, DeploymentOptions options,
        IInspectable* targetVolume, StringIterable* optionalPackageFamilyNames,
        UriIterable* packageUrisToInstall, UriIterable* relatedPackageUris,
        IDeploymentOperation** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE StagePackageToVolumeAndRelatedSetAsync(
        IUriRuntimeClass* packageUri, UriIterable* dependencyPackageUris, DeploymentOptions options,
        IInspectable* targetVolume, StringIterable* optionalPackageFamilyNames,
        UriIterable* packageUrisToInstall, UriIterable* relatedPackageUris,
        IDeploymentOperation** operation) = 0;
    // Close to AddPackageToVolumeAndRelatedSetAsync but without packageUrisToInstall: here the URI
    // list after the family names is the related set.
    virtual HRESULT STDMETHODCALLTYPE
    RequestAddPackageAsync(IUriRuntimeClass* packageUri, UriIterable* dependencyPackageUris,
                           DeploymentOptions deploymentOptions, IInspectable* targetVolume,
                           StringIterable* optionalPackageFamilyNames,
                           UriIterable* relatedPackageUris, IDeploymentOperation** operation) = 0;

protected:
    ~IPackageManager6() = default;
};
KELVO_ABI_IID(IPackageManager6, 0x0847e909, 0x53cd, 0x4e4f, 0x83, 0x2e, 0x57, 0xd1, 0x80, 0xf6,
              0xe4, 0x47);

// Holds the reverse of ProvisionPackageForAllUsersAsync. It needs its own QueryInterface, which
// fails on systems whose package manager does not implement this interface.
struct IPackageManager8 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE DeprovisionPackageForAllUsersAsync(
        HSTRING packageFamilyName, IDeploymentOperation** operation) = 0;

protected:
    ~IPackageManager8() = default;
};
KELVO_ABI_IID(IPackageManager8, 0xb8575330, 0x1298, 0x4ee2, 0x80, 0xee, 0x7f, 0x65, 0x9c, 0x5d,
              0x27, 0x82);

// The activation name must match the registered class exactly. PackageManager is an instantiable
// class, so an object comes from its activation factory and the numbered interfaces are then
// queried from that object.
inline constexpr Char kPackageManagerClassName[] =
    KELVO_TEXT("Windows.Management.Deployment.PackageManager");

}  // namespace kelvo::abi

// The twelve exported entry points. Each tests its required pointers (a null one gives
// InvalidArgument with nothing written and nothing initialised), then runs its body in its
// frame.
#include "kelvo.h"

#include "deploy/deployment_requests.h"
#include "frame/frame.h"
#include "identity/package_names.h"
#include "launch/launch_uri.h"
#include "query/installation_queries.h"

using kelvo::Char;
using kelvo::Event;
using kelvo::ResultCode;
using kelvo::ToPublic;

namespace {

// Converted once at compile time: a refused argument returns before any frame starts, so it never
// passes through the frame's own ToPublic.
constexpr kelvoResult kInvalidArgument = ToPublic(ResultCode::InvalidArgument);

// The two full-name checks share this frame and body.
kelvoResult IsPackageInstalled(const Char* packageFullName, bool forCurrentUser,
                               std::uint8_t* installed, std::uint32_t* errorCode,
                               Char** errorText) noexcept {
    // Both wrappers pass their arguments on untested, so this is their only null test. It must
    // stay ahead of the write to installed and of the frame, which writes through errorCode and
    // errorText at once.
    if (packageFullName == nullptr || installed == nullptr || errorCode == nullptr ||
        errorText == nullptr)
        return kInvalidArgument;
    *installed = 0;
    // The answer travels through installed, while the returned code tells only how the query went.
    // A query that throws before answering leaves the 0 set above together with Failure.
    return kelvo::RunQueryFrame(errorCode, errorText, [&] {
        return kelvo::FindInstalledPackage(packageFullName, forCurrentUser, installed);
    });
}

}  // namespace

extern "C" {

// The dependency array and the options are not tested here: both reach InstallPackage as given, a
// null array included.
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackage(const kelvoChar* packageUri,
                                                     const kelvoChar* const* dependencyPackageUris,
                                                     int32_t deploymentOptions, uint32_t* errorCode,
                                                     kelvoChar** errorText) {
    if (packageUri == nullptr || errorCode == nullptr || errorText == nullptr)
        return kInvalidArgument;
    // Capturing by reference is sound because the frame runs the body before it returns. The event
    // is a local of the frame, so it outlives the body, which must not keep a reference to it.
    // Both sides use errorCode and errorText: the frame presets them to 0 and null and reports
    // exceptions through them, and the body gets the same pointers for failures it collects
    // itself.
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        return kelvo::InstallPackage(packageUri, dependencyPackageUris, deploymentOptions,
                                     completedEvent, errorCode, errorText);
    });
}

// The family name follows the out-parameters in this signature but precedes the provisioning flag
// in the body's argument list, so take care with positions when changing either.
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackageForAllUsers(
    const kelvoChar* packageUri, const kelvoChar* const* dependencyPackageUris, uint32_t* errorCode,
    kelvoChar** errorText, const kelvoChar* packageFamilyName, uint8_t provisionForAllUsers) {
    // The family name is required here, while the dependency array may be null.
    if (packageUri == nullptr || errorCode == nullptr || errorText == nullptr ||
        packageFamilyName == nullptr)
        return kInvalidArgument;
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        // Any non-zero byte counts as true, so 2 provisions just as 1 does.
        return kelvo::InstallPackageForAllUsers(packageUri, dependencyPackageUris,
                                                packageFamilyName, provisionForAllUsers != 0,
                                                completedEvent, errorCode, errorText);
    });
}

KELVO_API kelvoResult KELVO_CALL kelvoUninstallPackage(const kelvoChar* packageFullName,
                                                       uint32_t* errorCode, kelvoChar** errorText) {
    // Only null is refused. An empty name passes this test and is left to the body and the
    // platform to judge.
    if (packageFullName == nullptr || errorCode == nullptr || errorText == nullptr)
        return kInvalidArgument;
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        return kelvo::UninstallPackage(packageFullName, completedEvent, errorCode, errorText);
    });
}

// Unlike in the all-users install, a null packageFamilyName is not refused: it is handed on, and
// UninstallPackageForAllUsers has to cope with it.
KELVO_API kelvoResult KELVO_CALL
kelvoUninstallPackageForAllUsers(const kelvoChar* packageFullName, uint32_t* errorCode,
                                 kelvoChar** errorText, const kelvoChar* packageFamilyName) {
    if (packageFullName == nullptr || errorCode == nullptr || errorText == nullptr)
        return kInvalidArgument;
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        return kelvo::UninstallPackageForAllUsers(packageFullName, packageFamilyName,
                                                  completedEvent, errorCode, errorText);
    });
}

// The true limits the shared body to the current user; the any-user export differs only in passing
// false.
KELVO_API kelvoResult KELVO_CALL
kelvoIsPackageInstalledForCurrentUser(const kelvoChar* packageFullName, uint8_t* installed,
                                      uint32_t* errorCode, kelvoChar** errorText) {
    return IsPackageInstalled(packageFullName, true, installed, errorCode, errorText);
}

// This has a body of its own because the family lookup takes no user scope. It keeps the order of
// the shared one: test the pointers, zero the answer, then enter the frame.
KELVO_API kelvoResult KELVO_CALL kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
    const kelvoChar* packageFamilyName, uint8_t* installed, uint32_t* errorCode,
    kelvoChar** errorText) {
    if (packageFamilyName == nullptr || installed == nullptr || errorCode == nullptr ||
        errorText == nullptr)
        return kInvalidArgument;
    *installed = 0;
    // A 0 in installed means "not installed" only beside a Success result; after an exception it
    // may be just the value set above.
    return kelvo::RunQueryFrame(errorCode, errorText, [&] {
        return kelvo::FindInstalledFamily(packageFamilyName, installed);
    });
}

KELVO_API kelvoResult KELVO_CALL kelvoIsPackageInstalledForAnyUser(const kelvoChar* packageFullName,
                                                                   uint8_t* installed,
                                                                   uint32_t* errorCode,
                                                                   kelvoChar** errorText) {
    return IsPackageInstalled(packageFullName, false, installed, errorCode, errorText);
}

// packageFullName is passed on untested. Neither this function nor the frame writes to users, so
// its content comes from ListPackageUsers alone and should be read only after Success.
KELVO_API kelvoResult KELVO_CALL kelvoGetInstalledPackageUsers(const kelvoChar* packageFullName,
                                                               kelvoChar*** users,
                                                               uint32_t* errorCode,
                                                               kelvoChar** errorText) {
    if (users == nullptr || errorCode == nullptr || errorText == nullptr) return kInvalidArgument;
    return kelvo::RunQueryFrame(errorCode, errorText,
                                [&] { return kelvo::ListPackageUsers(packageFullName, users); });
}

// The unnamed second parameter holds its place in the exported signature; removing it would shift
// the out-parameters for existing callers.
KELVO_API kelvoResult KELVO_CALL kelvoLaunchPackage(const kelvoChar* launchUri,
                                                    void* /*reserved: never read*/,
                                                    uint32_t* errorCode, kelvoChar** errorText) {
    if (launchUri == nullptr || errorCode == nullptr || errorText == nullptr)
        return kInvalidArgument;
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        return kelvo::LaunchUri(launchUri, completedEvent, errorCode, errorText);
    });
}

// No frame runs here: the thread is not initialised, no exception is caught and there is no error
// code or text, so the result code is the whole answer. The length is both input and output, the
// buffer's capacity going in and the needed size coming back with BufferTooSmall.
KELVO_API kelvoResult KELVO_CALL kelvoGetPackageFullName(
    const kelvoChar* name, const kelvoChar* version, const kelvoChar* architecture,
    const kelvoChar* publisher, const kelvoChar* resourceId, kelvoChar* fullName,
    uint32_t* fullNameLength) {
    // Only the length is tested here, because the body reads it straight away. The body itself
    // refuses a null version or architecture with the same code.
    if (fullNameLength == nullptr) return kInvalidArgument;
    return ToPublic(kelvo::identity::GetPackageFullName(name, version, architecture, publisher,
                                                        resourceId, fullName, fullNameLength));
}

// Works without a frame, like kelvoGetPackageFullName. There is no version to pass, but the
// architecture is still parsed, so an unknown one gives Failure.
KELVO_API kelvoResult KELVO_CALL kelvoGetPackageFamilyName(
    const kelvoChar* name, const kelvoChar* architecture, const kelvoChar* publisher,
    const kelvoChar* resourceId, kelvoChar* familyName, uint32_t* familyNameLength) {
    if (familyNameLength == nullptr) return kInvalidArgument;
    return ToPublic(kelvo::identity::GetPackageFamilyName(name, architecture, publisher, resourceId,
                                                          familyName, familyNameLength));
}

// Takes full names rather than URIs, for the package and its dependencies alike. As in
// kelvoInstallPackage, the dependency array and the options go to the body untested.
KELVO_API kelvoResult KELVO_CALL kelvoRegisterPackage(
    const kelvoChar* packageFullName, const kelvoChar* const* dependencyPackageFullNames,
    int32_t deploymentOptions, uint32_t* errorCode, kelvoChar** errorText) {
    if (packageFullName == nullptr || errorCode == nullptr || errorText == nullptr)
        return kInvalidArgument;
    return kelvo::RunAsyncFrame(errorCode, errorText, [&](Event& completedEvent) {
        return kelvo::RegisterPackage(packageFullName, dependencyPackageFullNames,
                                      deploymentOptions, completedEvent, errorCode, errorText);
    });
}

}  // extern "C"

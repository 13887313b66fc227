/*
 * KELVO: blocking, status-code access to the app-package deployment service.
 *
 * Every function returns a KELVO status (kelvoResult). Texts are NUL-terminated UTF-16.
 * Ownership: every pointer passed in stays the caller's; the library keeps none after it
 * returns. Memory handed out (errorText, the users list) comes from the C runtime heap and
 * belongs to the caller, who releases it with free(). After any status but
 * KELVO_INVALID_ARGUMENT, free *errorText when it is not null.
 *
 * The deployment functions and kelvoLaunchPackage block the calling thread until the
 * platform's operation ends, at most ten minutes per operation.
 */
#ifndef KELVO_H
#define KELVO_H

#include <stdint.h>

/* The library's version; the build checks it against the project's. */
#define KELVO_VERSION_MAJOR 0
#define KELVO_VERSION_MINOR 1
#define KELVO_VERSION_PATCH 0
#define KELVO_VERSION "0.1.0"

#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t kelvoChar;
#define KELVO_CALL __cdecl
#if defined(KELVO_BUILDING)
#define KELVO_API __declspec(dllexport)
#else
#define KELVO_API __declspec(dllimport)
#endif
#else
#if defined(__cplusplus)
typedef char16_t kelvoChar;
#else
#include <uchar.h>
typedef char16_t kelvoChar;
#endif
#define KELVO_CALL
#if defined(KELVO_BUILDING)
#define KELVO_API __attribute__((visibility("default")))
#else
#define KELVO_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The status of a call. Values 5, 6 and 13 are never returned. */
typedef uint32_t kelvoResult;
#define KELVO_SUCCESS 0u
#define KELVO_FAILURE 1u
#define KELVO_INVALID_ARGUMENT 2u
#define KELVO_CANCELED 3u
#define KELVO_PACKAGES_IN_USE 4u
#define KELVO_BUFFER_TOO_SMALL 7u
#define KELVO_PACKAGE_DOWNGRADE 8u
#define KELVO_FIREWALL_SERVICE_NOT_RUNNING 9u
#define KELVO_OUT_OF_DISK_SPACE 10u
#define KELVO_PACKAGE_ALREADY_EXISTS 11u
#define KELVO_BLOCKED_BY_POLICY 12u
#define KELVO_INSTALL_POLICY_FAILURE 14u
#define KELVO_VOLUME_OFFLINE 15u
#define KELVO_REPOSITORY_CORRUPTED 16u
#define KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM 17u

/*
 * Adds the package at packageUri (URI text, for example file:///C:/pkg/app.msix) with the
 * dependency packages at dependencyPackageUris (null-terminated array, may be null) for the
 * calling user. deploymentOptions 1 forces the shutdown of the package's running apps; any
 * other value asks for nothing. *errorCode receives the platform's HRESULT (0 when none),
 * *errorText null or a text the caller frees.
 */
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackage(const kelvoChar* packageUri,
                                                     const kelvoChar* const* dependencyPackageUris,
                                                     int32_t deploymentOptions, uint32_t* errorCode,
                                                     kelvoChar** errorText);

/*
 * Stages the package with its dependencies and, when provisionForAllUsers is nonzero,
 * provisions packageFamilyName (required even when no provisioning is asked) for all users.
 * A success can carry the staging step's error code and text; the caller frees the text.
 */
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackageForAllUsers(
    const kelvoChar* packageUri, const kelvoChar* const* dependencyPackageUris, uint32_t* errorCode,
    kelvoChar** errorText, const kelvoChar* packageFamilyName, uint8_t provisionForAllUsers);

/* Removes the package packageFullName for the calling user. */
KELVO_API kelvoResult KELVO_CALL kelvoUninstallPackage(const kelvoChar* packageFullName,
                                                       uint32_t* errorCode, kelvoChar** errorText);

/*
 * Deprovisions packageFamilyName (null: the empty name) and then removes packageFullName for
 * all users. A success can carry the deprovisioning step's error code and text.
 */
KELVO_API kelvoResult KELVO_CALL
kelvoUninstallPackageForAllUsers(const kelvoChar* packageFullName, uint32_t* errorCode,
                                 kelvoChar** errorText, const kelvoChar* packageFamilyName);

/* *installed receives 1 when packageFullName is installed for the calling user, else 0. */
KELVO_API kelvoResult KELVO_CALL
kelvoIsPackageInstalledForCurrentUser(const kelvoChar* packageFullName, uint8_t* installed,
                                      uint32_t* errorCode, kelvoChar** errorText);

/* *installed receives 1 when any package of packageFamilyName is installed for the caller. */
KELVO_API kelvoResult KELVO_CALL kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
    const kelvoChar* packageFamilyName, uint8_t* installed, uint32_t* errorCode,
    kelvoChar** errorText);

/* *installed receives 1 when packageFullName is installed for any user (needs elevation). */
KELVO_API kelvoResult KELVO_CALL kelvoIsPackageInstalledForAnyUser(const kelvoChar* packageFullName,
                                                                   uint8_t* installed,
                                                                   uint32_t* errorCode,
                                                                   kelvoChar** errorText);

/*
 * *users receives a null-terminated array of the security identifiers (SID texts) of the users
 * that have packageFullName (null: the empty name). The caller frees each string, then the
 * array, with free(). On failure *users is null or keeps the caller's value.
 */
KELVO_API kelvoResult KELVO_CALL kelvoGetInstalledPackageUsers(const kelvoChar* packageFullName,
                                                               kelvoChar*** users,
                                                               uint32_t* errorCode,
                                                               kelvoChar** errorText);

/* Launches whatever the platform associates with launchUri. The second argument is unused. */
KELVO_API kelvoResult KELVO_CALL kelvoLaunchPackage(const kelvoChar* launchUri, void* reserved,
                                                    uint32_t* errorCode, kelvoChar** errorText);

/*
 * Composes a package full name into fullName, whose size in 16-bit units (the NUL included)
 * is *fullNameLength. KELVO_BUFFER_TOO_SMALL writes the needed size to *fullNameLength; a null
 * buffer with length 0 learns it. version ("1.2.3.4") and architecture ("x86", "x64", "arm",
 * "arm64", "neutral") are required.
 */
KELVO_API kelvoResult KELVO_CALL
kelvoGetPackageFullName(const kelvoChar* name, const kelvoChar* version,
                        const kelvoChar* architecture, const kelvoChar* publisher,
                        const kelvoChar* resourceId, kelvoChar* fullName, uint32_t* fullNameLength);

/* Composes a package family name, with the length protocol of kelvoGetPackageFullName. */
KELVO_API kelvoResult KELVO_CALL kelvoGetPackageFamilyName(
    const kelvoChar* name, const kelvoChar* architecture, const kelvoChar* publisher,
    const kelvoChar* resourceId, kelvoChar* familyName, uint32_t* familyNameLength);

/*
 * Registers the staged package packageFullName for the calling user, with the dependency
 * packages named by full name (null-terminated array, may be null). deploymentOptions as for
 * kelvoInstallPackage.
 */
KELVO_API kelvoResult KELVO_CALL kelvoRegisterPackage(
    const kelvoChar* packageFullName, const kelvoChar* const* dependencyPackageFullNames,
    int32_t deploymentOptions, uint32_t* errorCode, kelvoChar** errorText);

#ifdef __cplusplus
}
#endif

#endif /* KELVO_H */

/*
 * KELVO: blocking, status-code access to the app-package deployment service.
 *
 * This header is the reference: each function below says what it returns, what it writes,
 * whether and how long it blocks, how it initialises the calling thread, whether it needs an
 * elevated caller, and what the caller frees. docs/api.md says the same at length, with each
 * function's Statuses, Writes and Blocks lines word for word (a test compares them). Writes
 * names, for each status, every out-parameter the call writes then, and only those; "the
 * deployment codes" are the statuses 4, 8 to 12 and 14 to 17.
 *
 * CALLING. Plain C functions, C calling convention (__cdecl on Windows), exported by name from
 * KELVO.dll and libkelvo.so. The library keeps no state between calls, takes no lock and keeps
 * no pointer it was given once it returns; calls on different threads are independent.
 *
 * TEXTS (kelvoChar) are NUL-terminated UTF-16: wchar_t on Windows, char16_t elsewhere. A text
 * list is an array of text pointers ended by a null pointer; a null list means "none". Texts go
 * to the platform unchanged: a file path is not made into a URI, an empty text is passed on.
 *
 * ARGUMENTS. A required pointer that is null gives KELVO_INVALID_ARGUMENT: nothing is written,
 * initialised or started, and the caller's variables keep their values.
 *
 * ERRORCODE AND ERRORTEXT. Ten functions (all but the two name functions) have them, both
 * required. Once the pointers are tested, *errorCode is set to 0 and *errorText to null (earlier
 * values are overwritten, never freed). Then *errorCode receives the HRESULT, bit for bit, of
 * the platform operation that ended in error or of the platform call that failed (0 when none
 * was reported), and *errorText null or a text allocated for the caller: the platform's
 * deployment error text, the failed call's message, or the empty text (length 0, not null).
 * A text that cannot be allocated leaves null; the status is not changed by that.
 *
 * FREEING. After any status but KELVO_INVALID_ARGUMENT, free *errorText when it is not null,
 * KELVO_SUCCESS included. The users list of kelvoGetInstalledPackageUsers is the caller's too.
 * Both come from the C runtime heap of the library and are released with that runtime's free:
 *   - KELVO.dll (mingw-w64 build) uses the system's msvcrt.dll, which every process can reach:
 *     C/C++ with another runtime (MSVC's, for example) calls msvcrt's own free, found with
 *     GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free") (or LoadLibraryW);
 *     NSIS: System::Call 'msvcrt::free(p r0)' (the pointer in $0), not System::Free;
 *     other hosts: import free from msvcrt.dll, cdecl.
 *   - libkelvo.so: the C library's free().
 * The library exports no release function and never frees what it handed out.
 *
 * THE DEPLOYMENT OUTCOME. Each deployment function (install, install for all users, register,
 * uninstall, uninstall for all users) drives platform operations and blocks its thread until
 * each has ended, at most 600000 ms (ten minutes, fixed) per operation. One operation ends as:
 *   completed                     KELVO_SUCCESS   errorCode 0        errorText null
 *   canceled                      KELVO_CANCELED  errorCode 0        errorText the empty text
 *   ended in error                the status its HRESULT maps to (listed with the statuses
 *                                 below), else KELVO_FAILURE; errorCode that HRESULT, errorText
 *                                 the platform's error text
 *   still running after 600000 ms the operation is asked once to cancel and the call returns at
 *                                 once what its state then is: KELVO_CANCELED if canceled, its
 *                                 outcome if it finished meanwhile, else KELVO_FAILURE (errorCode
 *                                 the unfinished operation's current code, or the HRESULT and
 *                                 message of the refused result); it may go on running
 * Besides, the call ends as:
 *   completion event not created  KELVO_FAILURE   errorCode 0        errorText null
 *   a platform call failed        KELVO_FAILURE   its HRESULT        its message (a URI text
 *                                 refused, the package manager not activated, the request
 *                                 refused at once, an interface this Windows lacks
 *                                 (E_NOINTERFACE), out of memory (E_OUTOFMEMORY))
 *
 * THREAD INITIALISATION. The deployment functions and kelvoLaunchPackage call
 * RoInitialize(RO_INIT_SINGLETHREADED), the four queries CoInitialize(NULL), the name functions
 * nothing. The answer is ignored (a thread already initialised either way is used as it is) and
 * the initialisation is never undone: a thread not yet initialised becomes a single-threaded
 * apartment and stays one after the call; a caller that wants its thread left as it was calls
 * from a thread of its own. The blocked thread pumps no messages: windows of that thread do not
 * respond until the call returns.
 *
 * ELEVATION. The library checks nothing itself; the platform refuses with E_ACCESSDENIED
 * (0x80070005, as KELVO_FAILURE) what it reserves for administrators: the queries about other
 * users, provisioning, deprovisioning and removing for all users.
 *
 * WINDOWS. KELVO.dll needs the Windows Runtime (Windows 8 or later); the DLL's floor and what
 * each function needs are in docs/api.md, "Versions".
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

/*
 * The status of a call. 5, 6 and 13 are never returned. The deployment codes (4, 8 to 12,
 * 14 to 17) come only from the five deployment functions, each for one HRESULT with which a
 * deployment ended.
 */
typedef uint32_t kelvoResult;
#define KELVO_SUCCESS 0u                       /* done, or the query answered (also "no") */
#define KELVO_FAILURE 1u                       /* anything without a more specific status */
#define KELVO_INVALID_ARGUMENT 2u              /* a required pointer is null: nothing done */
#define KELVO_CANCELED 3u                      /* the platform's operation ended canceled */
#define KELVO_PACKAGES_IN_USE 4u               /* 0x80073D02 */
#define KELVO_BUFFER_TOO_SMALL 7u              /* the name functions: the needed length given */
#define KELVO_PACKAGE_DOWNGRADE 8u             /* 0x80073D06 */
#define KELVO_FIREWALL_SERVICE_NOT_RUNNING 9u  /* 0x80073D0A */
#define KELVO_OUT_OF_DISK_SPACE 10u            /* 0x80073CF4 */
#define KELVO_PACKAGE_ALREADY_EXISTS 11u       /* 0x80073CFB */
#define KELVO_BLOCKED_BY_POLICY 12u            /* 0x80073D01 */
#define KELVO_INSTALL_POLICY_FAILURE 14u       /* 0x80073CFF */
#define KELVO_VOLUME_OFFLINE 15u               /* 0x80073D0D */
#define KELVO_REPOSITORY_CORRUPTED 16u         /* 0x80073CFE */
#define KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM 17u /* 0x80073D13 */

/*
 * kelvoInstallPackage: adds the package file at packageUri (URI text, for example
 * file:///C:/pkg/app.msix), with the dependency packages at dependencyPackageUris (a text
 * list, may be null), for the calling user. deploymentOptions 1 forces the shutdown of the
 * package's running apps; any other value asks for nothing.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, the deployment codes,
 *             KELVO_INVALID_ARGUMENT (packageUri, errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (0), *errorText (null);
 *             KELVO_CANCELED: *errorCode (0), *errorText (the empty text); any other:
 *             *errorCode, *errorText.
 *   Blocks:   up to 600000 ms (one operation).
 *   Outcome:  as the deployment outcome above. A refused package text fails before any
 *             dependency text is read, and nothing is sent to the platform.
 *   Thread:   RoInitialize, never undone.  Elevation: not needed.
 *   Frees:    *errorText when not null.
 */
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackage(const kelvoChar* packageUri,
                                                     const kelvoChar* const* dependencyPackageUris,
                                                     int32_t deploymentOptions, uint32_t* errorCode,
                                                     kelvoChar** errorText);

/*
 * kelvoInstallPackageForAllUsers: stages the package at packageUri with its dependencies; then,
 * when provisionForAllUsers is nonzero, provisions packageFamilyName for all users. The family
 * name is required even when no provisioning is asked.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, the deployment codes,
 *             KELVO_INVALID_ARGUMENT (packageUri, errorCode, errorText or packageFamilyName
 *             null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (as the staging left
 *             it), *errorText (as the staging left it); KELVO_CANCELED: *errorCode (as the
 *             staging left it), *errorText (the empty text); any other: *errorCode, *errorText.
 *   Blocks:   up to 1200000 ms (600000 ms per step; 600000 ms without provisioning).
 *   Outcome:  the staging's outcome; with provisioning, which runs whatever the staging's
 *             outcome was, the provisioning's status, and its code and text where it has one:
 *             a completed provisioning leaves the staging's code and text, so KELVO_SUCCESS
 *             can come with a nonzero *errorCode and a text. A failed platform call of the
 *             provisioning (this Windows without it: E_NOINTERFACE) gives KELVO_FAILURE with
 *             its HRESULT and message. When the provisioning cannot be started (its completion
 *             event not created), KELVO_FAILURE with the staging's code and text (0 and null
 *             after a completed staging); nothing is provisioned.
 *   Thread:   RoInitialize, never undone.
 *   Elevation: needed for the provisioning (else KELVO_FAILURE, E_ACCESSDENIED).
 *   Frees:    *errorText when not null, whatever the status (a replaced text the library frees).
 */
KELVO_API kelvoResult KELVO_CALL kelvoInstallPackageForAllUsers(
    const kelvoChar* packageUri, const kelvoChar* const* dependencyPackageUris, uint32_t* errorCode,
    kelvoChar** errorText, const kelvoChar* packageFamilyName, uint8_t provisionForAllUsers);

/*
 * kelvoUninstallPackage: removes the package packageFullName for the calling user.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, the deployment codes,
 *             KELVO_INVALID_ARGUMENT (packageFullName, errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (0), *errorText (null);
 *             KELVO_CANCELED: *errorCode (0), *errorText (the empty text); any other:
 *             *errorCode, *errorText.
 *   Blocks:   up to 600000 ms (one operation).
 *   Outcome:  as the deployment outcome above; a package that is not installed ends in error
 *             0x80073CF1: KELVO_FAILURE with that code and its text.
 *   Thread:   RoInitialize, never undone.  Elevation: not needed.
 *   Frees:    *errorText when not null.
 */
KELVO_API kelvoResult KELVO_CALL kelvoUninstallPackage(const kelvoChar* packageFullName,
                                                       uint32_t* errorCode, kelvoChar** errorText);

/*
 * kelvoUninstallPackageForAllUsers: deprovisions packageFamilyName (null: the empty name) for
 * all users, then removes packageFullName for all users.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, the deployment codes,
 *             KELVO_INVALID_ARGUMENT (packageFullName, errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (as the
 *             deprovisioning left it), *errorText (as the deprovisioning left it);
 *             KELVO_CANCELED: *errorCode (as the deprovisioning left it), *errorText (the empty
 *             text); any other: *errorCode, *errorText.
 *   Blocks:   up to 1200000 ms (600000 ms per step).
 *   Outcome:  a failed platform call up to and including the deprovisioning: KELVO_FAILURE
 *             with its HRESULT and message, nothing removed. Otherwise the removal runs
 *             whatever the deprovisioning's outcome was and gives the status, and its code and
 *             text where it has one: a completed removal leaves the deprovisioning's code and
 *             text, so KELVO_SUCCESS can come with a nonzero *errorCode and a text. When the
 *             removal cannot be started (its completion event not created), KELVO_FAILURE
 *             with the deprovisioning's code and text (0 and null after a completed one).
 *   Thread:   RoInitialize, never undone.
 *   Elevation: needed (else KELVO_FAILURE, E_ACCESSDENIED).
 *   Frees:    *errorText when not null, whatever the status (a replaced text the library frees).
 */
KELVO_API kelvoResult KELVO_CALL
kelvoUninstallPackageForAllUsers(const kelvoChar* packageFullName, uint32_t* errorCode,
                                 kelvoChar** errorText, const kelvoChar* packageFamilyName);

/*
 * The three installed checks answer through *installed (one byte): 1 when installed, else 0.
 * They are synchronous queries: no operation is waited for. A package that is not installed is
 * KELVO_SUCCESS with 0. KELVO_FAILURE when a platform call failed. *installed is set to 0 first
 * (so 0 after a failure), then 1 when installed; *errorCode 0 and *errorText null, or after a
 * failure that call's HRESULT and message.
 *   Thread:   CoInitialize(NULL), never undone.  Frees: *errorText when not null.
 *
 * kelvoIsPackageInstalledForCurrentUser: packageFullName, for the calling user. Elevation: no.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_INVALID_ARGUMENT (any of the four pointers
 *             null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *installed (1 or 0), *errorCode (0),
 *             *errorText (null); KELVO_FAILURE: *installed (0), *errorCode, *errorText.
 *   Blocks:   no waiting of its own (as long as the platform's query takes).
 */
KELVO_API kelvoResult KELVO_CALL
kelvoIsPackageInstalledForCurrentUser(const kelvoChar* packageFullName, uint8_t* installed,
                                      uint32_t* errorCode, kelvoChar** errorText);

/*
 * kelvoIsPackageWithFamilyNameInstalledForCurrentUser: any package (any version) of
 * packageFamilyName, for the calling user. As the checks above. Elevation: no.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_INVALID_ARGUMENT (any of the four pointers
 *             null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *installed (1 or 0), *errorCode (0),
 *             *errorText (null); KELVO_FAILURE: *installed (0), *errorCode, *errorText.
 *   Blocks:   no waiting of its own (as long as the platform's query takes).
 */
KELVO_API kelvoResult KELVO_CALL kelvoIsPackageWithFamilyNameInstalledForCurrentUser(
    const kelvoChar* packageFamilyName, uint8_t* installed, uint32_t* errorCode,
    kelvoChar** errorText);

/*
 * kelvoIsPackageInstalledForAnyUser: packageFullName, for any user of the machine (1 also when
 * only another user has it). As the checks above. Elevation: needed; a standard user gets
 * KELVO_FAILURE with E_ACCESSDENIED (0x80070005).
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_INVALID_ARGUMENT (any of the four pointers
 *             null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *installed (1 or 0), *errorCode (0),
 *             *errorText (null); KELVO_FAILURE: *installed (0), *errorCode, *errorText.
 *   Blocks:   no waiting of its own (as long as the platform's query takes).
 */
KELVO_API kelvoResult KELVO_CALL kelvoIsPackageInstalledForAnyUser(const kelvoChar* packageFullName,
                                                                   uint8_t* installed,
                                                                   uint32_t* errorCode,
                                                                   kelvoChar** errorText);

/*
 * kelvoGetInstalledPackageUsers: the security identifiers (SID texts) of the users that have
 * packageFullName (null: asked as the empty name). A synchronous query.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE (a platform call or an allocation failed),
 *             KELVO_INVALID_ARGUMENT (users, errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *users (a new list), *errorCode (0),
 *             *errorText (null); KELVO_FAILURE: *users (kept when the failure came before the
 *             list was made, else null), *errorCode, *errorText.
 *   Blocks:   no waiting of its own (as long as the platform's query takes).
 *   Outcome:  on KELVO_SUCCESS *users receives a new array: the identifiers in the platform's
 *             order, then a null pointer (the only end mark; no user: an array holding only
 *             null); an earlier list in *users is overwritten, not freed. On KELVO_FAILURE
 *             *users keeps the caller's value when the failure came before the list was made
 *             (set it to null first), else null (the library freed what it had made);
 *             *errorCode, *errorText 0 and null, or the failed call's HRESULT and message.
 *   Thread:   CoInitialize(NULL), never undone.
 *   Elevation: needed (else KELVO_FAILURE, E_ACCESSDENIED).
 *   Frees:    after KELVO_SUCCESS every string of the list, then the array, with the free of
 *             FREEING above; *errorText when not null.
 */
KELVO_API kelvoResult KELVO_CALL kelvoGetInstalledPackageUsers(const kelvoChar* packageFullName,
                                                               kelvoChar*** users,
                                                               uint32_t* errorCode,
                                                               kelvoChar** errorText);

/*
 * kelvoLaunchPackage: launches whatever the platform associates with launchUri (for example a
 * protocol that an installed package declares) and waits for the launch. The second argument
 * is never read; pass null.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, KELVO_INVALID_ARGUMENT (launchUri,
 *             errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (0), *errorText (null);
 *             KELVO_CANCELED: *errorCode (0), *errorText (the empty text); KELVO_FAILURE:
 *             *errorCode, *errorText.
 *   Blocks:   up to 600000 ms (one operation).
 *   Outcome:  completed: KELVO_SUCCESS, 0, null (whatever the launch's true/false answer);
 *             canceled: KELVO_CANCELED, 0, the empty text; ended in error: KELVO_FAILURE,
 *             the operation's error code, the empty text (the platform's text is not read);
 *             still running after 600000 ms: asked once to cancel, then as its state is at
 *             once (mostly KELVO_FAILURE); event not created: KELVO_FAILURE, 0, null; a failed
 *             platform call (a refused URI text, the launcher): KELVO_FAILURE, its HRESULT
 *             and message.
 *   Thread:   RoInitialize, never undone.  Elevation: not needed.
 *   Frees:    *errorText when not null.
 */
KELVO_API kelvoResult KELVO_CALL kelvoLaunchPackage(const kelvoChar* launchUri, void* reserved,
                                                    uint32_t* errorCode, kelvoChar** errorText);

/*
 * kelvoGetPackageFullName: composes a package full name (Name_1.2.3.4_x64_resourceId_publisherId)
 * into fullName, whose size in 16-bit units, NUL included, is *fullNameLength. version
 * ("1.2.3.4": four parts, each kept to 16 bits) and architecture ("x86", "x64", "arm",
 * "arm64", "neutral", exactly) are required; resourceId may be null.
 *   Statuses: KELVO_SUCCESS, KELVO_BUFFER_TOO_SMALL, KELVO_FAILURE (a version not of four
 *             parts, another architecture, a field the platform refuses, a platform without the
 *             routine), KELVO_INVALID_ARGUMENT (fullNameLength, version or architecture null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: fullName (the name and its NUL);
 *             KELVO_BUFFER_TOO_SMALL: *fullNameLength (the needed size), fullName (as the
 *             platform left it); KELVO_FAILURE: fullName (as the platform left it, when it was
 *             called).
 *   Blocks:   no.
 *   Outcome:  *fullNameLength changes only with KELVO_BUFFER_TOO_SMALL: a null buffer with
 *             length 0 learns the size. A bad version or architecture fails before the platform
 *             is called.
 *   No errorCode or errorText; initialises nothing, allocates nothing to free, needs no
 *   elevation.
 */
KELVO_API kelvoResult KELVO_CALL
kelvoGetPackageFullName(const kelvoChar* name, const kelvoChar* version,
                        const kelvoChar* architecture, const kelvoChar* publisher,
                        const kelvoChar* resourceId, kelvoChar* fullName, uint32_t* fullNameLength);

/*
 * kelvoGetPackageFamilyName: composes a package family name (Name_publisherId) into familyName,
 * with the statuses and the length protocol of kelvoGetPackageFullName (no version;
 * architecture is still required and checked). Initialises nothing, nothing to free, no
 * elevation.
 *   Statuses: KELVO_SUCCESS, KELVO_BUFFER_TOO_SMALL, KELVO_FAILURE (another architecture, a
 *             field the platform refuses, a platform without the routine),
 *             KELVO_INVALID_ARGUMENT (familyNameLength or architecture null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: familyName (the name and its NUL);
 *             KELVO_BUFFER_TOO_SMALL: *familyNameLength (the needed size), familyName (as the
 *             platform left it); KELVO_FAILURE: familyName (as the platform left it, when it was
 *             called).
 *   Blocks:   no.
 */
KELVO_API kelvoResult KELVO_CALL kelvoGetPackageFamilyName(
    const kelvoChar* name, const kelvoChar* architecture, const kelvoChar* publisher,
    const kelvoChar* resourceId, kelvoChar* familyName, uint32_t* familyNameLength);

/*
 * kelvoRegisterPackage: registers the staged package packageFullName for the calling user,
 * with the dependency packages named by full name (a text list, may be null).
 * deploymentOptions as for kelvoInstallPackage.
 *   Statuses: KELVO_SUCCESS, KELVO_FAILURE, KELVO_CANCELED, the deployment codes,
 *             KELVO_INVALID_ARGUMENT (packageFullName, errorCode or errorText null).
 *   Writes:   KELVO_INVALID_ARGUMENT: nothing; KELVO_SUCCESS: *errorCode (0), *errorText (null);
 *             KELVO_CANCELED: *errorCode (0), *errorText (the empty text); any other:
 *             *errorCode, *errorText.
 *   Blocks:   up to 600000 ms (one operation).
 *   Outcome:  as the deployment outcome above.
 *   Thread:   RoInitialize, never undone.  Elevation: not needed.
 *   Frees:    *errorText when not null.
 */
KELVO_API kelvoResult KELVO_CALL kelvoRegisterPackage(
    const kelvoChar* packageFullName, const kelvoChar* const* dependencyPackageFullNames,
    int32_t deploymentOptions, uint32_t* errorCode, kelvoChar** errorText);

#ifdef __cplusplus
}
#endif

#endif /* KELVO_H */

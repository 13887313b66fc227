/*
 * A Windows setup program in C that loads KELVO.dll at run time (LoadLibraryW and
 * GetProcAddress, as a custom action or a bootstrapper does): it composes the sample's names,
 * installs the sample package with its framework, asks whether it is installed (for the user,
 * for any user, by family), lists its users, launches its protocol, uninstalls it and asks
 * again; then installs it for all users, registers it, removes it for all users and tries to
 * register it again; last it installs the app as a bundle, of which the machine takes what suits
 * it, and uninstalls the bundle by its own name. Each call's status, error code, error text and
 * answer go to the results file (UTF-8), one line per call.
 *
 * usage: kelvo_example.exe <packages-folder> <results-file>
 * Exit status: 0 when every call returned (the results file says what it returned), 1 when
 * KELVO.dll or one of its functions cannot be found, 2 for a wrong command line.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <kelvo.h>

/* The library's functions, cdecl, with wchar_t (UTF-16) texts. */
typedef kelvoResult(KELVO_CALL* InstallPackageFn)(const wchar_t*, const wchar_t* const*, int32_t,
                                                   uint32_t*, wchar_t**);
/* The cast in LOOK_UP lets the compiler check nothing against the DLL, so the parameter order here
   must match the export exactly. This one has no int32_t after the dependency list, and its family
   name and flag come after the two error outputs. */
typedef kelvoResult(KELVO_CALL* InstallForAllUsersFn)(const wchar_t*, const wchar_t* const*,
                                                       uint32_t*, wchar_t**, const wchar_t*,
                                                       uint8_t);
/* Same shape as InstallPackageFn, but Run passes a package full name first, not a file URI. */
typedef kelvoResult(KELVO_CALL* RegisterPackageFn)(const wchar_t*, const wchar_t* const*, int32_t,
                                                    uint32_t*, wchar_t**);
typedef kelvoResult(KELVO_CALL* UninstallPackageFn)(const wchar_t*, uint32_t*, wchar_t**);
typedef kelvoResult(KELVO_CALL* UninstallForAllUsersFn)(const wchar_t*, uint32_t*, wchar_t**,
                                                         const wchar_t*);
/* Shared by three queries. Two take a full name and the third a family name; the types cannot tell
   these apart, so the caller must pass the right one. */
typedef kelvoResult(KELVO_CALL* InstalledFn)(const wchar_t*, uint8_t*, uint32_t*, wchar_t**);
/* The third parameter level is an array of texts ended by a null pointer; Users frees each text
   and then the array. */
typedef kelvoResult(KELVO_CALL* UsersFn)(const wchar_t*, wchar_t***, uint32_t*, wchar_t**);
typedef kelvoResult(KELVO_CALL* LaunchFn)(const wchar_t*, void*, uint32_t*, wchar_t**);
/* The last two parameters are the buffer and its length. The length is read as the capacity and
   written as the size needed, which is why it is passed by pointer. */
typedef kelvoResult(KELVO_CALL* FullNameFn)(const wchar_t*, const wchar_t*, const wchar_t*,
                                             const wchar_t*, const wchar_t*, wchar_t*, uint32_t*);
typedef kelvoResult(KELVO_CALL* FamilyNameFn)(const wchar_t*, const wchar_t*, const wchar_t*,
                                               const wchar_t*, wchar_t*, uint32_t*);
/* What the library hands out comes from the system's msvcrt.dll: free it with that free. */
typedef void(__cdecl* FreeFn)(void*);

/* Run sets this before it calls into the library, since WriteOutcome and Users release the
   library's memory through it. The program's own free may belong to another C runtime with another
   heap. */
static FreeFn crtFree;
/* Opened by wmain before Run and closed after it; the helpers below write to it without checking
   it. */
static FILE* results;

/* A value outside the list still yields a text, so the line for that call is written all the same. */
static const char* StatusName(kelvoResult status) {
    switch (status) {
        case KELVO_SUCCESS: return "KELVO_SUCCESS";
        case KELVO_FAILURE: return "KELVO_FAILURE";
        case KELVO_INVALID_ARGUMENT: return "KELVO_INVALID_ARGUMENT";
        case KELVO_CANCELED: return "KELVO_CANCELED";
        case KELVO_PACKAGES_IN_USE: return "KELVO_PACKAGES_IN_USE";
        case KELVO_BUFFER_TOO_SMALL: return "KELVO_BUFFER_TOO_SMALL";
        case KELVO_PACKAGE_DOWNGRADE: return "KELVO_PACKAGE_DOWNGRADE";
        case KELVO_FIREWALL_SERVICE_NOT_RUNNING: return "KELVO_FIREWALL_SERVICE_NOT_RUNNING";
        case KELVO_OUT_OF_DISK_SPACE: return "KELVO_OUT_OF_DISK_SPACE";
        case KELVO_PACKAGE_ALREADY_EXISTS: return "KELVO_PACKAGE_ALREADY_EXISTS";
        case KELVO_BLOCKED_BY_POLICY: return "KELVO_BLOCKED_BY_POLICY";
        case KELVO_INSTALL_POLICY_FAILURE: return "KELVO_INSTALL_POLICY_FAILURE";
        case KELVO_VOLUME_OFFLINE: return "KELVO_VOLUME_OFFLINE";
        case KELVO_REPOSITORY_CORRUPTED: return "KELVO_REPOSITORY_CORRUPTED";
        case KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM: return "KELVO_NOT_SUPPORTED_ON_FILE_SYSTEM";
        default: return "unknown status";
    }
}

static void WriteText(const wchar_t* text) {
    char utf8[4096];
    /* The length of -1 makes the conversion include the terminating null, so utf8 can go straight
       to fputs. The result is 0 on failure, which includes a text that needs more than 4096 bytes
       with its null; the placeholder is written then. */
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    fputs(length > 0 ? utf8 : "<not convertible>", results);
}

/* Writes a call's status, code and text, and frees the text, as every caller must. */
static void WriteOutcome(const char* step, kelvoResult status, uint32_t code, wchar_t* text) {
    /* No newline is written here: the caller ends the line, so that Installed and Users can append
       their answers to it. A success with code 0 and no text gives "install: KELVO_SUCCESS
       code=0x00000000 text=-". */
    fprintf(results, "%s: %s code=0x%08lX text=", step, StatusName(status), (unsigned long)code);
    if (text != NULL) {
        fputc('"', results);
        WriteText(text);
        fputc('"', results);
        crtFree(text);
    } else {
        /* The bare dash marks a null text; an empty one appears as a pair of quotes. */
        fputc('-', results);
    }
}

/* The first half of the length protocol: the size asked for with a null buffer. */
static void WriteSize(const char* step, kelvoResult status, uint32_t length) {
    fprintf(results, "%s size: %s length=%lu\n", step, StatusName(status), (unsigned long)length);
}

/* The call's status must be stored in a statement of its own before this is called. C fixes no
   order for evaluating arguments, so a call nested in the argument list could run after code and
   text had been read. */
static void Deploy(const char* step, kelvoResult status, uint32_t code, wchar_t* text) {
    WriteOutcome(step, status, code, text);
    fputc('\n', results);
}

/* The outputs start with values that show up if the function leaves them alone: the flag would be
   written as installed=170 (0xAA) and the code as 0xFFFFFFFF. The flag is written even when the
   call fails. */
static void Installed(const char* step, InstalledFn function, const wchar_t* name) {
    uint8_t installed = 0xAA; /* a value the library must overwrite */
    uint32_t code = 0xFFFFFFFFu;
    wchar_t* text = NULL;
    kelvoResult status = function(name, &installed, &code, &text);
    WriteOutcome(step, status, code, text);
    fprintf(results, " installed=%u\n", (unsigned)installed);
}

/* Writes the outcome, the number of users and their names on one line. A null array counts as zero
   users, and an array whose first entry is null also gives count=0 but still has to be freed. */
static void Users(const char* step, UsersFn function, const wchar_t* fullName) {
    wchar_t** users = NULL;
    uint32_t code = 0xFFFFFFFFu;
    wchar_t* text = NULL;
    size_t count = 0, i;
    kelvoResult status = function(fullName, &users, &code, &text);
    WriteOutcome(step, status, code, text);
    while (users != NULL && users[count] != NULL) ++count;
    fprintf(results, " count=%lu", (unsigned long)count);
    for (i = 0; i < count; ++i) {
        fputc(' ', results);
        WriteText(users[i]);
        crtFree(users[i]); /* each text, then the array */
    }
    if (users != NULL) crtFree(users);
    fputc('\n', results);
}

/* file:///Z:/folder/file from Z:\folder and a file name. */
static void FileUri(wchar_t* uri, size_t size, const wchar_t* folder, const wchar_t* file) {
    wchar_t* at;
    swprintf(uri, size, L"file:///%ls\\%ls", folder, file);
    for (at = uri; *at != L'\0'; ++at)
        if (*at == L'\\') *at = L'/';
}

/* Declares a local pointer with the very name of the function that kelvo.h declares, hiding it, so
   later calls in the block go through the DLL. It needs a variable named kelvo in scope and an
   enclosing function that returns int, because a missing export returns 1 from there. The step
   through void (*)(void) keeps compilers from warning about unlike function types. */
#define LOOK_UP(type, name)                                              \
    type name = (type)(void (*)(void))GetProcAddress(kelvo, #name);     \
    if (name == NULL) {                                                  \
        fprintf(stderr, "KELVO.dll has no %s\n", #name);                 \
        return 1;                                                        \
    }

static int Run(const wchar_t* packages) {
    static const wchar_t* const name = L"Contoso.Notes";
    static const wchar_t* const publisher = L"CN=Contoso Software, O=Contoso Ltd., C=US";
    /* The names as the manifest gives them, for when the platform cannot compose them. */
    static const wchar_t* const manifestFullName = L"Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr";
    static const wchar_t* const manifestFamilyName = L"Contoso.Notes_es6m0kbsra3kr";
    /* A bundle's own name has the resource id ~; its packages are installed under theirs. */
    static const wchar_t* const bundleFullName = L"Contoso.Notes_1.4.0.0_neutral_~_es6m0kbsra3kr";
    static const wchar_t* const x86FullName = L"Contoso.Notes_1.4.0.0_x86__es6m0kbsra3kr";
    wchar_t fullName[128], familyName[128], app[MAX_PATH + 16], framework[MAX_PATH + 16],
        missing[MAX_PATH + 16], bundle[MAX_PATH + 16];
    const wchar_t* dependencies[2];
    uint32_t length, code;
    wchar_t* text;
    kelvoResult status;

    HMODULE kelvo = LoadLibraryW(L"KELVO.dll");
    if (kelvo == NULL) {
        fprintf(stderr, "KELVO.dll cannot be loaded (error %lu)\n", GetLastError());
        return 1;
    }
    crtFree = (FreeFn)(void (*)(void))GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free");
    if (crtFree == NULL) {
        fprintf(stderr, "msvcrt.dll's free cannot be found\n");
        return 1;
    }
    {
        LOOK_UP(FullNameFn, kelvoGetPackageFullName)
        LOOK_UP(FamilyNameFn, kelvoGetPackageFamilyName)
        LOOK_UP(InstallPackageFn, kelvoInstallPackage)
        LOOK_UP(UninstallPackageFn, kelvoUninstallPackage)
        LOOK_UP(InstalledFn, kelvoIsPackageInstalledForCurrentUser)
        LOOK_UP(InstalledFn, kelvoIsPackageInstalledForAnyUser)
        LOOK_UP(InstalledFn, kelvoIsPackageWithFamilyNameInstalledForCurrentUser)
        LOOK_UP(UsersFn, kelvoGetInstalledPackageUsers)
        LOOK_UP(LaunchFn, kelvoLaunchPackage)
        LOOK_UP(InstallForAllUsersFn, kelvoInstallPackageForAllUsers)
        LOOK_UP(RegisterPackageFn, kelvoRegisterPackage)
        LOOK_UP(UninstallForAllUsersFn, kelvoUninstallPackageForAllUsers)

        length = 0;
        status = kelvoGetPackageFullName(name, L"1.4.0.0", L"x64", publisher, NULL, NULL, &length);
        WriteSize("full name", status, length);
        wcscpy(fullName, manifestFullName);
        if (status == KELVO_BUFFER_TOO_SMALL && length <= 128) {
            status = kelvoGetPackageFullName(name, L"1.4.0.0", L"x64", publisher, NULL, fullName,
                                             &length);
            fprintf(results, "full name: %s ", StatusName(status));
            WriteText(status == KELVO_SUCCESS ? fullName : L"-");
            fputc('\n', results);
            if (status != KELVO_SUCCESS) wcscpy(fullName, manifestFullName);
        }
        length = 0;
        status = kelvoGetPackageFamilyName(name, L"x64", publisher, NULL, NULL, &length);
        WriteSize("family name", status, length);
        wcscpy(familyName, manifestFamilyName);
        if (status == KELVO_BUFFER_TOO_SMALL && length <= 128) {
            status = kelvoGetPackageFamilyName(name, L"x64", publisher, NULL, familyName, &length);
            fprintf(results, "family name: %s ", StatusName(status));
            WriteText(status == KELVO_SUCCESS ? familyName : L"-");
            fputc('\n', results);
            if (status != KELVO_SUCCESS) wcscpy(familyName, manifestFamilyName);
        }

        FileUri(app, MAX_PATH + 16, packages, L"Contoso.Notes_1.4.0.0_x64.msix");
        FileUri(framework, MAX_PATH + 16, packages, L"Contoso.Runtime_2.1.0.0_neutral.msix");
        FileUri(missing, MAX_PATH + 16, packages, L"Missing_1.0.0.0_x64.msix");
        FileUri(bundle, MAX_PATH + 16, packages, L"Contoso.Notes_1.4.0.0.msixbundle");
        dependencies[0] = framework;
        dependencies[1] = NULL; /* the list ends with a null pointer */

        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoInstallPackage(missing, NULL, 0, &code, &text);
        Deploy("install missing file", status, code, text);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoInstallPackage(app, dependencies, 0, &code, &text);
        Deploy("install", status, code, text);
        Installed("installed for user", kelvoIsPackageInstalledForCurrentUser, fullName);
        Installed("installed for any user", kelvoIsPackageInstalledForAnyUser, fullName);
        Installed("installed by family", kelvoIsPackageWithFamilyNameInstalledForCurrentUser,
                  familyName);
        Users("users", kelvoGetInstalledPackageUsers, fullName);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoLaunchPackage(L"contoso-notes:open?note=welcome", NULL, &code, &text);
        Deploy("launch", status, code, text);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoUninstallPackage(fullName, &code, &text);
        Deploy("uninstall", status, code, text);
        Installed("installed for user after uninstall", kelvoIsPackageInstalledForCurrentUser,
                  fullName);
        Installed("installed for any user after uninstall", kelvoIsPackageInstalledForAnyUser,
                  fullName);
        Users("users after uninstall", kelvoGetInstalledPackageUsers, fullName);

        /* The machine-wide pair and registration, so that every export is called. */
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoInstallPackageForAllUsers(app, dependencies, &code, &text, familyName, 1);
        Deploy("install for all users", status, code, text);
        Installed("installed for any user after provisioning", kelvoIsPackageInstalledForAnyUser,
                  fullName);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoRegisterPackage(fullName, NULL, 0, &code, &text);
        Deploy("register", status, code, text);
        Installed("installed for user after registering", kelvoIsPackageInstalledForCurrentUser,
                  fullName);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoUninstallPackageForAllUsers(fullName, &code, &text, familyName);
        Deploy("uninstall for all users", status, code, text);
        Installed("installed for any user after removal", kelvoIsPackageInstalledForAnyUser,
                  fullName);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoRegisterPackage(fullName, NULL, 0, &code, &text);
        Deploy("register removed package", status, code, text);

        /* The bundle: on this x64 machine its x64 package (and its English one), not its x86. */
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoInstallPackage(bundle, dependencies, 0, &code, &text);
        Deploy("install bundle", status, code, text);
        Installed("installed for user from the bundle", kelvoIsPackageInstalledForCurrentUser,
                  fullName);
        Installed("x86 package installed from the bundle", kelvoIsPackageInstalledForCurrentUser,
                  x86FullName);
        Installed("bundle's own name installed", kelvoIsPackageInstalledForCurrentUser,
                  bundleFullName);
        code = 0xFFFFFFFFu, text = NULL;
        status = kelvoUninstallPackage(bundleFullName, &code, &text);
        Deploy("uninstall bundle", status, code, text);
        Installed("installed for user after uninstalling the bundle",
                  kelvoIsPackageInstalledForCurrentUser, fullName);
    }
    FreeLibrary(kelvo);
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    int status;
    if (argc != 3) {
        fprintf(stderr, "usage: kelvo_example.exe <packages-folder> <results-file>\n");
        return 2;
    }
    /* Binary mode keeps each newline a single byte; an existing file is emptied. */
    results = _wfopen(argv[2], L"wb");
    if (results == NULL) {
        fprintf(stderr, "the results file cannot be written\n");
        return 2;
    }
    status = Run(argv[1]);
    /* Buffered output may reach the disk only here, so a failed close gives 1 even when Run
       returned 0. */
    return fclose(results) == 0 ? status : 1;
}

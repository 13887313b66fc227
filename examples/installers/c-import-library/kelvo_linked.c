/*
 * A program linked against the release's lib/KELVO.lib as MSVC's linker links it (lld-link),
 * calling all twelve functions through kelvo.h's declarations: the compiler decorates each
 * cdecl name as _kelvo... (with __declspec(dllimport): __imp__kelvo...), and the import
 * library maps that to the DLL's undecorated export.
 *
 * It has no C runtime of its own (entry point start), so it needs only kernel32 and writes
 * through WriteFile; what the library hands out goes back to msvcrt.dll's free, found at run
 * time. Each function is called twice: with a required pointer null, which must answer
 * KELVO_INVALID_ARGUMENT before any platform call, and with real arguments, which must answer
 * a documented status. The exit code is the number of calls that did not.
 */
#include "kelvo.h"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetModuleHandleW(const wchar_t* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);

/* thunk_call.c: kelvoInstallPackage through its _kelvoInstallPackage stub. */
uint32_t __cdecl install_through_stub(const wchar_t* packageUri, uint32_t* errorCode,
                                      kelvoChar** errorText);

typedef void(__cdecl* FreeFunction)(void*);
static FreeFunction crt_free;
static unsigned int mismatches;

static void write_text(const char* text) {
    unsigned long length = 0, written;
    while (text[length] != '\0') ++length;
    WriteFile(GetStdHandle((unsigned long)-11), text, length, &written, 0);
}

static void write_number(unsigned long value) {
    char digits[16];
    int at = 15;
    digits[at] = '\0';
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_text(digits + at);
}

static int documented(kelvoResult status) {
    return status <= 17 && status != 5 && status != 6 && status != 13;
}

/* One function's two calls: the null-argument one and the real one. */
static void report(const char* function, kelvoResult refused, kelvoResult status,
                   kelvoChar* errorText) {
    int good = refused == KELVO_INVALID_ARGUMENT && documented(status);
    write_text(function);
    write_text(": null argument ");
    write_number(refused);
    write_text(", call ");
    write_number(status);
    write_text(good ? "\n" : "  MISMATCH\n");
    mismatches += good ? 0 : 1;
    if (errorText) crt_free(errorText);
}

static const kelvoChar full_name[] = L"Contoso.Notes_1.4.0.0_x64__es6m0kbsra3kr";
static const kelvoChar family_name[] = L"Contoso.Notes_es6m0kbsra3kr";
static const kelvoChar missing_uri[] = L"file:///C:/KelvoLinked/Missing_1.0.0.0_x64.msix";

void __cdecl start(void) {
    uint32_t code = 0, length = 0;
    kelvoChar* text = 0;
    kelvoChar** users = 0;
    uint8_t installed = 0;
    kelvoResult refused, status;

    /* KELVO.dll is loaded (imported), and it has loaded msvcrt.dll. */
    crt_free = (FreeFunction)GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "free");
    if (!crt_free) {
        write_text("msvcrt.dll's free not found\n");
        ExitProcess(100);
    }

    refused = kelvoInstallPackage(0, 0, 0, &code, &text);
    status = kelvoInstallPackage(missing_uri, 0, 0, &code, &text);
    report("kelvoInstallPackage", refused, status, text);
    text = 0;
    refused = install_through_stub(0, &code, &text);
    status = install_through_stub(missing_uri, &code, &text);
    report("kelvoInstallPackage (through _kelvoInstallPackage)", refused, status, text);
    text = 0;
    refused = kelvoInstallPackageForAllUsers(missing_uri, 0, &code, &text, 0, 1);
    status = kelvoInstallPackageForAllUsers(missing_uri, 0, &code, &text, family_name, 0);
    report("kelvoInstallPackageForAllUsers", refused, status, text);
    text = 0;
    refused = kelvoRegisterPackage(0, 0, 0, &code, &text);
    status = kelvoRegisterPackage(full_name, 0, 0, &code, &text);
    report("kelvoRegisterPackage", refused, status, text);
    text = 0;
    refused = kelvoUninstallPackage(0, &code, &text);
    status = kelvoUninstallPackage(full_name, &code, &text);
    report("kelvoUninstallPackage", refused, status, text);
    text = 0;
    refused = kelvoUninstallPackageForAllUsers(0, &code, &text, family_name);
    status = kelvoUninstallPackageForAllUsers(full_name, &code, &text, family_name);
    report("kelvoUninstallPackageForAllUsers", refused, status, text);
    text = 0;
    refused = kelvoIsPackageInstalledForCurrentUser(full_name, 0, &code, &text);
    status = kelvoIsPackageInstalledForCurrentUser(full_name, &installed, &code, &text);
    report("kelvoIsPackageInstalledForCurrentUser", refused, status, text);
    text = 0;
    refused = kelvoIsPackageWithFamilyNameInstalledForCurrentUser(family_name, 0, &code, &text);
    status =
        kelvoIsPackageWithFamilyNameInstalledForCurrentUser(family_name, &installed, &code, &text);
    report("kelvoIsPackageWithFamilyNameInstalledForCurrentUser", refused, status, text);
    text = 0;
    refused = kelvoIsPackageInstalledForAnyUser(full_name, 0, &code, &text);
    status = kelvoIsPackageInstalledForAnyUser(full_name, &installed, &code, &text);
    report("kelvoIsPackageInstalledForAnyUser", refused, status, text);
    text = 0;
    refused = kelvoGetInstalledPackageUsers(full_name, 0, &code, &text);
    status = kelvoGetInstalledPackageUsers(full_name, &users, &code, &text);
    if (status == KELVO_SUCCESS && users) {
        for (kelvoChar** user = users; *user; ++user) crt_free(*user);
        crt_free(users);
    }
    report("kelvoGetInstalledPackageUsers", refused, status, text);
    text = 0;
    refused = kelvoLaunchPackage(0, 0, &code, &text);
    status = kelvoLaunchPackage(L"contoso-notes:open?note=welcome", 0, &code, &text);
    report("kelvoLaunchPackage", refused, status, text);
    text = 0;
    refused = kelvoGetPackageFullName(L"Contoso.Notes", L"1.4.0.0", L"x64", L"CN=Contoso", 0, 0, 0);
    status =
        kelvoGetPackageFullName(L"Contoso.Notes", L"1.4.0.0", L"x64", L"CN=Contoso", 0, 0, &length);
    report("kelvoGetPackageFullName", refused, status, 0);
    length = 0;
    refused = kelvoGetPackageFamilyName(L"Contoso.Notes", 0, L"CN=Contoso", 0, 0, &length);
    status = kelvoGetPackageFamilyName(L"Contoso.Notes", L"x64", L"CN=Contoso", 0, 0, &length);
    report("kelvoGetPackageFamilyName", refused, status, 0);

    write_text(mismatches == 0 ? "all twelve functions answered\n"
                               : "some calls did not answer as documented\n");
    ExitProcess(mismatches);
}

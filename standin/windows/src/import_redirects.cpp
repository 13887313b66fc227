#include "import_redirects.h"

#include <windows.h>

#include <cstring>

// The stand-in's routines (prefixed in its own SDK), declared here with the system's types;
// under their plain names this file reaches the system's.
#define STANDIN_ROUTINE(result, name, ...) extern "C" result WINAPI Standin##name(__VA_ARGS__)
// With C linkage the parameter types are not checked against the definitions, so a change to a
// routine's signature has to be repeated here by hand.
STANDIN_ROUTINE(BOOL, CloseHandle, HANDLE);
STANDIN_ROUTINE(BOOL, SetEvent, HANDLE);
STANDIN_ROUTINE(BOOL, ResetEvent, HANDLE);
STANDIN_ROUTINE(DWORD, WaitForSingleObject, HANDLE, DWORD);
STANDIN_ROUTINE(BOOL, DuplicateHandle, HANDLE, HANDLE, HANDLE, HANDLE*, DWORD, BOOL, DWORD);
STANDIN_ROUTINE(HANDLE, CreateEventExW, void*, const void*, DWORD, DWORD);
STANDIN_ROUTINE(HMODULE, GetModuleHandleW, const void*);
STANDIN_ROUTINE(FARPROC, GetProcAddress, HMODULE, const char*);
STANDIN_ROUTINE(DWORD, FormatMessageW, DWORD, const void*, DWORD, DWORD, void*, DWORD, void*);
STANDIN_ROUTINE(HRESULT, RoInitialize, int);
STANDIN_ROUTINE(HRESULT, CoInitialize, void*);
STANDIN_ROUTINE(HRESULT, RoGetActivationFactory, void*, const void*, void**);
STANDIN_ROUTINE(HRESULT, WindowsCreateString, const void*, UINT32, void**);
STANDIN_ROUTINE(HRESULT, WindowsDeleteString, void*);
STANDIN_ROUTINE(HRESULT, WindowsDuplicateString, void*, void**);
STANDIN_ROUTINE(const void*, WindowsGetStringRawBuffer, void*, UINT32*);
STANDIN_ROUTINE(UINT32, WindowsGetStringLen, void*);
STANDIN_ROUTINE(HRESULT, GetRestrictedErrorInfo, void**);
STANDIN_ROUTINE(void, SysFreeString, void*);
STANDIN_ROUTINE(UINT32, SysStringLen, void*);
#undef STANDIN_ROUTINE
extern "C" void* __cdecl StandinWcsdup(const void* source);
extern "C" bool StandinOwnsHandle(void* handle) noexcept;

namespace {

// Handles of the stand-in's events go to the stand-in, every other one to the system.
BOOL WINAPI RedirectedCloseHandle(HANDLE handle) {
    return StandinOwnsHandle(handle) ? StandinCloseHandle(handle) : CloseHandle(handle);
}
BOOL WINAPI RedirectedSetEvent(HANDLE handle) {
    return StandinOwnsHandle(handle) ? StandinSetEvent(handle) : SetEvent(handle);
}
BOOL WINAPI RedirectedResetEvent(HANDLE handle) {
    return StandinOwnsHandle(handle) ? StandinResetEvent(handle) : ResetEvent(handle);
}
DWORD WINAPI RedirectedWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return StandinOwnsHandle(handle) ? StandinWaitForSingleObject(handle, milliseconds)
                                     : WaitForSingleObject(handle, milliseconds);
}
BOOL WINAPI RedirectedDuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess,
                                      HANDLE* target, DWORD access, BOOL inherit, DWORD options) {
    // The source handle alone decides, since the target is only written by the call.
    if (StandinOwnsHandle(source))
        return StandinDuplicateHandle(sourceProcess, source, targetProcess, target, access, inherit,
                                      options);
    return DuplicateHandle(sourceProcess, source, targetProcess, target, access, inherit, options);
}

// The ordinal test has to come first: strcmp would read an ordinal such as 17 as an address. Null
// fails the same test.
bool IsPackageNameRoutine(const char* name) {
    // A value below 64K is an ordinal, not a name.
    return reinterpret_cast<ULONG_PTR>(name) > 0xFFFFu &&
           (std::strcmp(name, "PackageFullNameFromId") == 0 ||
            std::strcmp(name, "PackageFamilyNameFromId") == 0);
}

// The package-name routines of kernel32 are the stand-in's (its withdrawals apply); every
// other lookup is the system's.
FARPROC WINAPI RedirectedGetProcAddress(HMODULE module, const char* name) {
    if (module != nullptr && module == GetModuleHandleW(L"kernel32.dll") &&
        IsPackageNameRoutine(name))
        return StandinGetProcAddress(StandinGetModuleHandleW(L"kernel32.dll"), name);
    return GetProcAddress(module, name);
}

// The routine's type is lost here, so whoever calls through the address must use the signature and
// calling convention of the function called `name`.
struct Redirect {
    const char* name;
    void* routine;
};

// Deduces each routine's own function type, so that one helper serves rows with different
// signatures.
template <class Routine>
void* Address(Routine routine) {
    return reinterpret_cast<void*>(routine);
}

const Redirect kRedirects[] = {
    {"CloseHandle", Address(&RedirectedCloseHandle)},
    {"SetEvent", Address(&RedirectedSetEvent)},
    {"ResetEvent", Address(&RedirectedResetEvent)},
    {"WaitForSingleObject", Address(&RedirectedWaitForSingleObject)},
    {"DuplicateHandle", Address(&RedirectedDuplicateHandle)},
    {"CreateEventExW", Address(&StandinCreateEventExW)},
    {"GetProcAddress", Address(&RedirectedGetProcAddress)},
    {"FormatMessageW", Address(&StandinFormatMessageW)},
    {"RoInitialize", Address(&StandinRoInitialize)},
    {"CoInitialize", Address(&StandinCoInitialize)},
    {"RoGetActivationFactory", Address(&StandinRoGetActivationFactory)},
    {"WindowsCreateString", Address(&StandinWindowsCreateString)},
    {"WindowsDeleteString", Address(&StandinWindowsDeleteString)},
    {"WindowsDuplicateString", Address(&StandinWindowsDuplicateString)},
    {"WindowsGetStringRawBuffer", Address(&StandinWindowsGetStringRawBuffer)},
    {"WindowsGetStringLen", Address(&StandinWindowsGetStringLen)},
    {"GetRestrictedErrorInfo", Address(&StandinGetRestrictedErrorInfo)},
    {"SysFreeString", Address(&StandinSysFreeString)},
    {"SysStringLen", Address(&StandinSysStringLen)},
    {"_wcsdup", Address(&StandinWcsdup)},
};

}  // namespace

// The match is exact and case-sensitive: "SetEvent" gives RedirectedSetEvent, while "ReadFile" has
// no row and gives null. The names in the table are distinct, so the order of the rows does not
// matter.
void* __cdecl StandinRedirectFor(const char* importedName) {
    if (importedName == nullptr) return nullptr;
    for (const Redirect& redirect : kRedirects)
        if (std::strcmp(redirect.name, importedName) == 0) return redirect.routine;
    return nullptr;
}

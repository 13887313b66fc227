// The host's platform SDK: the base types, constants and system functions that a Windows
// program gets from the toolchain's system headers, declared under the same names for a
// host whose platform is the stand-in. Text is UTF-16 (char16_t) as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
// The stand-in as the whole platform of a Windows process (the suite's redirected run): its
// routines are exported from its DLL with the platform's calling conventions.
#ifdef KELVO_STANDIN_BUILDING
#define STANDIN_API extern "C" __declspec(dllexport)
#else
#define STANDIN_API extern "C" __declspec(dllimport)
#endif
#define WINAPI __stdcall
#define STDMETHODCALLTYPE __stdcall
// The system's routines of the same names are linked into the same modules (the C++ runtime's
// threads use them): the stand-in's carry a prefix there. The last error stays the system's.
#include <cstdlib>
#include <cstring>
#include <cwchar>
// The preprocessor renames each later use, so the declarations below and the calls in including
// code change together. The standard headers come before these lines because their own
// declarations, _wcsdup among them, would be renamed too. Text in quotes is not touched: a routine
// name passed to GetProcAddress keeps its plain spelling.
#define RoInitialize StandinRoInitialize
#define RoUninitialize StandinRoUninitialize
#define CoInitialize StandinCoInitialize
#define CoInitializeEx StandinCoInitializeEx
#define CoUninitialize StandinCoUninitialize
#define RoGetActivationFactory StandinRoGetActivationFactory
#define WindowsCreateString StandinWindowsCreateString
#define WindowsDeleteString StandinWindowsDeleteString
#define WindowsDuplicateString StandinWindowsDuplicateString
#define WindowsGetStringRawBuffer StandinWindowsGetStringRawBuffer
#define WindowsGetStringLen StandinWindowsGetStringLen
#define GetRestrictedErrorInfo StandinGetRestrictedErrorInfo
#define RoOriginateErrorW StandinRoOriginateErrorW
#define SysFreeString StandinSysFreeString
#define SysStringLen StandinSysStringLen
#define CreateEventExW StandinCreateEventExW
#define SetEvent StandinSetEvent
#define ResetEvent StandinResetEvent
#define WaitForSingleObject StandinWaitForSingleObject
#define CloseHandle StandinCloseHandle
#define GetCurrentProcess StandinGetCurrentProcess
#define DuplicateHandle StandinDuplicateHandle
#define GetModuleHandleW StandinGetModuleHandleW
#define GetProcAddress StandinGetProcAddress
#define FormatMessageW StandinFormatMessageW
#define PackageFullNameFromId StandinPackageFullNameFromId
#define PackageFamilyNameFromId StandinPackageFamilyNameFromId
#define _wcsdup StandinWcsdup
#else
#define STANDIN_API extern "C" __attribute__((visibility("default")))
#define WINAPI
#define STDMETHODCALLTYPE
#endif

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using INT32 = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using BOOL = int;
using boolean = std::uint8_t;
using WCHAR = char16_t;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;
using BSTR = WCHAR*;
using HANDLE = void*;
using HMODULE = void*;
using FARPROC = void (*)();
using LPCVOID = const void*;

struct HSTRING__;
using HSTRING = HSTRING__*;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;

constexpr bool operator==(const GUID& a, const GUID& b) noexcept {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) noexcept { return !(a == b); }

// The top bit marks failure, so the sign decides: S_FALSE (1) succeeds, while E_FAIL (0x80004005)
// is negative as a signed 32-bit value and fails.
constexpr bool SUCCEEDED(HRESULT hr) noexcept {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) noexcept {
    return hr < 0;
}
// Zero stays S_OK; another code keeps its low 16 bits below 0x8007: 87 (0x57) becomes 0x80070057,
// which is E_INVALIDARG. The argument has to be a Win32 code, since the upper half of an HRESULT
// passed here would be lost.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) noexcept {
    return code == 0 ? 0 : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
// Not what HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) gives: 8 becomes 0x80070008, while this
// holds code 14 (0x0E), so a check for one misses the other.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_BOUNDS = static_cast<HRESULT>(0x8000000Bu);
constexpr HRESULT E_ILLEGAL_STATE_CHANGE = static_cast<HRESULT>(0x8000000Du);
constexpr HRESULT E_ILLEGAL_METHOD_CALL = static_cast<HRESULT>(0x8000000Eu);
constexpr HRESULT E_ILLEGAL_DELEGATE_ASSIGNMENT = static_cast<HRESULT>(0x80000018u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
// Same bits as INFINITE, but this is the result of a wait, not a timeout argument.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x1;
constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x2;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

enum RO_INIT_TYPE { RO_INIT_SINGLETHREADED = 0, RO_INIT_MULTITHREADED = 1 };
// The numbering runs opposite to RO_INIT_TYPE: multithreaded is 0 here and 1 there, so the
// constants cannot be swapped between RoInitialize and CoInitializeEx.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

enum TrustLevel { BaseTrust = 0, PartialTrust = 1, FullTrust = 2 };

// Callers reach the methods by their slot in the virtual table, so declaration order is the
// contract: these three are slots 0 to 2, and a virtual method added or moved here shifts or swaps
// slots in every derived interface.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected, so outside code cannot delete through an interface pointer and has to use
    // Release; not virtual, since a virtual destructor would take table slots of its own.
    ~IUnknown() = default;
};

// Adds slots 3 to 5; the first method of an interface derived from it is slot 6, as
// ActivateInstance is below.
struct IInspectable : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG* iidCount, IID** iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* className) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* trustLevel) = 0;

protected:
    ~IInspectable() = default;
};

struct IActivationFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** instance) = 0;

protected:
    ~IActivationFactory() = default;
};

// A marker without methods of its own: answering QueryInterface for it is the whole message, that
// the object may be called from any apartment.
struct IAgileObject : IUnknown {
protected:
    ~IAgileObject() = default;
};

// Derives from IUnknown directly, so GetErrorDetails is slot 3, not 6. Each BSTR handed out
// belongs to the caller, who frees it with SysFreeString.
struct IRestrictedErrorInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error,
                                                      BSTR* restrictedDescription,
                                                      BSTR* capabilitySid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) = 0;

protected:
    ~IRestrictedErrorInfo() = default;
};

// combase / ole32: thread initialisation, activation, platform strings, error information.
STANDIN_API HRESULT WINAPI RoInitialize(RO_INIT_TYPE initType);
// Owed once for each RoInitialize that succeeded, S_FALSE included; one that failed, with
// RPC_E_CHANGED_MODE for instance, must not be balanced.
STANDIN_API void WINAPI RoUninitialize();
STANDIN_API HRESULT WINAPI CoInitialize(void* reserved);
STANDIN_API HRESULT WINAPI CoInitializeEx(void* reserved, DWORD coInit);
STANDIN_API void WINAPI CoUninitialize();
STANDIN_API HRESULT WINAPI RoGetActivationFactory(HSTRING activatableClassId, REFIID iid,
                                                  void** factory);
// The length counts 16-bit units without the terminator. A length of 0 gives a null HSTRING, so
// null is a valid empty string and not a sign of failure.
STANDIN_API HRESULT WINAPI WindowsCreateString(PCWSTR sourceString, UINT32 length,
                                               HSTRING* string);
STANDIN_API HRESULT WINAPI WindowsDeleteString(HSTRING string);
STANDIN_API HRESULT WINAPI WindowsDuplicateString(HSTRING string, HSTRING* newString);
// Lends the string's own buffer, which must not be used after the string is deleted; a null
// HSTRING yields an empty text rather than null.
STANDIN_API PCWSTR WINAPI WindowsGetStringRawBuffer(HSTRING string, UINT32* length);
STANDIN_API UINT32 WINAPI WindowsGetStringLen(HSTRING string);
STANDIN_API HRESULT WINAPI GetRestrictedErrorInfo(IRestrictedErrorInfo** errorInfo);
STANDIN_API BOOL WINAPI RoOriginateErrorW(HRESULT error, UINT32 length, PCWSTR message);
STANDIN_API void WINAPI SysFreeString(BSTR string);
STANDIN_API UINT32 WINAPI SysStringLen(BSTR string);

// kernel32: events, waits, handles, modules, system texts.
STANDIN_API HANDLE WINAPI CreateEventExW(void* eventAttributes, PCWSTR name, DWORD flags,
                                         DWORD desiredAccess);
STANDIN_API BOOL WINAPI SetEvent(HANDLE event);
STANDIN_API BOOL WINAPI ResetEvent(HANDLE event);
// The result is one of the WAIT_ values, not an HRESULT: SUCCEEDED would take WAIT_TIMEOUT (258)
// for success.
STANDIN_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
STANDIN_API BOOL WINAPI CloseHandle(HANDLE handle);
// A pseudo handle that needs no CloseHandle; it serves as both source and target process when
// DuplicateHandle copies a handle within the process.
STANDIN_API HANDLE WINAPI GetCurrentProcess();
STANDIN_API BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE sourceHandle,
                                        HANDLE targetProcess, HANDLE* targetHandle,
                                        DWORD desiredAccess, BOOL inheritHandle, DWORD options);
STANDIN_API DWORD WINAPI GetLastError();
STANDIN_API void WINAPI SetLastError(DWORD error);
STANDIN_API HMODULE WINAPI GetModuleHandleW(PCWSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address inside the module.
STANDIN_API BOOL WINAPI GetModuleHandleExW(DWORD flags, PCWSTR moduleName, HMODULE* module);
STANDIN_API FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName);
// The last parameter is a va_list* on Windows; only FORMAT_MESSAGE_IGNORE_INSERTS is supported.
STANDIN_API DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId,
                                        DWORD languageId, PWSTR buffer, DWORD size,
                                        void* arguments);

// The C runtime's 16-bit string duplicate; the result is released with free().
STANDIN_API WCHAR* _wcsdup(const WCHAR* source);  // NOLINT(bugprone-reserved-identifier)

// kernel32 package identity (appmodel.h). Packed to 4 bytes as the platform's header does.
#pragma pack(push, 4)
struct PACKAGE_VERSION_PARTS {
    std::uint16_t Revision;
    std::uint16_t Build;
    std::uint16_t Minor;
    std::uint16_t Major;
};
union PACKAGE_VERSION {
    UINT64 Version;
    PACKAGE_VERSION_PARTS Parts;
};
// The 64-bit version sits at offset 8 and the pointers start at 16, which makes 48 bytes in a
// 64-bit process; the packing lowers the alignment to 4.
struct PACKAGE_ID {
    UINT32 reserved;
    UINT32 processorArchitecture;
    PACKAGE_VERSION version;
    PWSTR name;
    PWSTR publisher;
    PWSTR resourceId;
    PWSTR publisherId;
};
#pragma pack(pop)

// Intel is 0, so a zeroed PACKAGE_ID names x86, not neutral (11).
constexpr UINT32 PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr UINT32 PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr UINT32 PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr UINT32 PROCESSOR_ARCHITECTURE_NEUTRAL = 11;
constexpr UINT32 PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr UINT32 PROCESSOR_ARCHITECTURE_IA32_ON_ARM64 = 14;

// Returns a Win32 code, not an HRESULT: ERROR_INSUFFICIENT_BUFFER (122) would pass SUCCEEDED. The
// length is in and out, counted in characters with the terminator, so a first call with length 0
// and a null buffer learns the size to allocate.
STANDIN_API LONG WINAPI PackageFullNameFromId(const PACKAGE_ID* packageId,
                                              UINT32* packageFullNameLength,
                                              PWSTR packageFullName);
// Same calling pattern; version, architecture and resource id do not enter a family name, so
// packages that differ only in these share it.
STANDIN_API LONG WINAPI PackageFamilyNameFromId(const PACKAGE_ID* packageId,
                                                UINT32* packageFamilyNameLength,
                                                PWSTR packageFamilyName);

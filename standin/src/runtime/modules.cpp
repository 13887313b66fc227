// kernel32 as a loaded module: GetProcAddress finds the stand-in's kernel32 routines by name,
// so a caller can look up at run time what an older platform may lack. Other modules are the
// host's shared objects, found by an address inside them and pinned with RTLD_NODELETE (on
// Windows they are the system's own, and so is GetModuleHandleExW).
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <cstdint>
#include <iterator>
#include <string_view>

#include <platform_sdk.h>

#include "runtime/withdrawals.h"

namespace {

char kernel32Module;  // its address is the module handle

HMODULE Kernel32() noexcept {
    return &kernel32Module;
}

// Only the routines whose addresses callers look up; the identity routines are the reason.
constexpr char kFullNameRoutine[] = "PackageFullNameFromId";
constexpr char kFamilyNameRoutine[] = "PackageFamilyNameFromId";

// `text` is `name`, read up to the first difference. Every name composition looks its routine
// up; with the name known here, the comparison unrolls into one test a character.
template <std::size_t Size>
bool IsNamed(const char* text, const char (&name)[Size]) noexcept {
#pragma GCC unroll 32
    for (std::size_t at = 0; at < Size; ++at) {  // the NUL too
        if (text[at] != name[at]) return false;
    }
    return true;
}

template <std::size_t Size>
FARPROC UnlessWithdrawn(const char (&name)[Size], FARPROC address) noexcept {
    return standin::IsRoutineWithdrawn(std::string_view(name, Size - 1)) ? nullptr : address;
}

FARPROC Kernel32Routine(const char* procName) noexcept {
    if (IsNamed(procName, kFullNameRoutine))
        return UnlessWithdrawn(kFullNameRoutine, reinterpret_cast<FARPROC>(&PackageFullNameFromId));
    if (IsNamed(procName, kFamilyNameRoutine))
        return UnlessWithdrawn(kFamilyNameRoutine,
                               reinterpret_cast<FARPROC>(&PackageFamilyNameFromId));
    return nullptr;
}

constexpr char16_t ToLowerAscii(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// As the platform does, any case, and a name without extension means a .dll. Every name
// composition looks the module up, so the usual spelling costs one comparison a character:
// the folding waits for a difference, and the name is read no further than it matches.
bool IsKernel32(const char16_t* name) noexcept {
    constexpr char16_t kFileName[] = u"kernel32.dll";
    constexpr std::size_t kFileNameLength = std::size(kFileName) - 1;
    constexpr std::size_t kBaseNameLength = 8;  // "kernel32"
#pragma GCC unroll 16
    for (std::size_t at = 0; at < kFileNameLength; ++at) {
        const char16_t c = name[at];
        if (c != kFileName[at] && ToLowerAscii(c) != kFileName[at])
            return at == kBaseNameLength && c == u'\0';
    }
    return name[kFileNameLength] == u'\0';
}

}  // namespace

STANDIN_API HMODULE WINAPI GetModuleHandleW(PCWSTR moduleName) {
    if (moduleName != nullptr && IsKernel32(moduleName)) return Kernel32();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

STANDIN_API FARPROC WINAPI GetProcAddress(HMODULE module, const char* procName) {
    if (module != Kernel32()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // A value below 64K is an ordinal, which the stand-in's module does not number.
    if (reinterpret_cast<std::uintptr_t>(procName) > 0xFFFFu) {
        if (const FARPROC routine = Kernel32Routine(procName)) return routine;
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

#ifndef _WIN32
// Not a gated call: a library pins itself once per process, so neither the call log nor a
// fault plan could count on seeing it.
STANDIN_API BOOL WINAPI GetModuleHandleExW(DWORD flags, PCWSTR moduleName, HMODULE* module) {
    constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                  GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    constexpr DWORD kPinOrUnchanged =
        GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (module == nullptr || (flags & ~kKnownFlags) != 0 ||
        (flags & kPinOrUnchanged) == kPinOrUnchanged) {
        if (module != nullptr) *module = nullptr;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *module = nullptr;
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
        // kernel32 is never unloaded, so its count does not matter.
        *module = GetModuleHandleW(moduleName);
        return *module != nullptr;
    }
    Dl_info found{};
    if (dladdr(reinterpret_cast<const void*>(moduleName), &found) == 0 ||
        found.dli_fname == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0) {
        // One more reference, or with the pin none that unloading could ever drop; the handle
        // is deliberately kept.
        const int mode = RTLD_LAZY | RTLD_NOLOAD |
                         ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0 ? RTLD_NODELETE : 0);
        if (dlopen(found.dli_fname, mode) == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    *module = found.dli_fbase;
    SetLastError(ERROR_SUCCESS);
    return 1;
}
#endif

// kernel32 as a loaded module: GetProcAddress finds the stand-in's kernel32 routines by name,
// so a caller can look up at run time what an older platform may lack. Other modules are the
// host's shared objects, found by an address inside them and pinned with RTLD_NODELETE (on
// Windows they are the system's own, and so is GetModuleHandleExW).
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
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

struct Routine {
    std::string_view name;
    FARPROC address;
};

// Only the routines whose addresses callers look up; the identity routines are the reason.
const Routine kRoutines[] = {
    {"PackageFullNameFromId", reinterpret_cast<FARPROC>(&PackageFullNameFromId)},
    {"PackageFamilyNameFromId", reinterpret_cast<FARPROC>(&PackageFamilyNameFromId)},
};

// Reads `text` from `at` while it spells `lower` in ASCII letters of any case; the position
// behind it, or null at the first difference (the text is read no further than needed).
const char16_t* SkipSpelled(const char16_t* at, std::u16string_view lower) noexcept {
    for (const char16_t expected : lower) {
        const char16_t c = *at;
        if ((c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c) != expected)
            return nullptr;
        ++at;
    }
    return at;
}

// As the platform does, a name without extension means a .dll.
bool IsKernel32(const char16_t* name) noexcept {
    const char16_t* rest = SkipSpelled(name, u"kernel32");
    if (rest == nullptr) return false;
    if (*rest == 0) return true;
    rest = SkipSpelled(rest, u".dll");
    return rest != nullptr && *rest == 0;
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
        const std::string_view name(procName);
        const auto* found = std::find_if(std::begin(kRoutines), std::end(kRoutines),
                                         [name](const Routine& r) { return r.name == name; });
        if (found != std::end(kRoutines) && !standin::IsRoutineWithdrawn(name))
            return found->address;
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

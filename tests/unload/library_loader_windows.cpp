#include "unload/library_loader.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "support/windows/import_redirect.h"

namespace kelvo::testing {

void* LoadLibraryFile() {
    HMODULE library = LoadLibraryW(L"KELVO.dll");
    if (library == nullptr) return nullptr;
    // An empty string means success; otherwise it holds the reason, and the library is unloaded
    // again so that failure leaves no reference behind.
    if (const std::string why = RedirectImportsToStandin(library); !why.empty()) {
        std::fprintf(stderr, "KELVO.dll's imports cannot be redirected: %s\n", why.c_str());
        FreeLibrary(library);
        return nullptr;
    }
    return library;
}

void* FindEntryPoint(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool UnloadLibrary(void* library) {
    return FreeLibrary(static_cast<HMODULE>(library)) != 0;
}

bool LibraryStillMapped() {
    return GetModuleHandleW(L"KELVO.dll") != nullptr;
}

}  // namespace kelvo::testing

/*
 * Wraps the dlopen family, with RTLD_LOCAL keeping the library's symbols out of global lookup.
 */
#include "unload/library_loader.h"

#include <dlfcn.h>

namespace kelvo::testing {

void* LoadLibraryFile() {
    return dlopen(KELVO_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
}

void* FindEntryPoint(void* library, const char* name) {
    return dlsym(library, name);
}

bool UnloadLibrary(void* library) {
    return dlclose(library) == 0;
}

bool LibraryStillMapped() {
    // RTLD_NOLOAD yields a handle only if the library is already resident, so asking cannot load
    // it again.
    return dlopen(KELVO_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

}  // namespace kelvo::testing

/*
 * Finds a routine by name in a module that the process has already loaded, without loading
 * anything.
 */
#include "platform/loaded_module.h"

namespace kelvo {

AnyRoutine FindLoadedRoutine(const Char* moduleName, const char* routineName) noexcept {
    const HMODULE module = GetModuleHandleW(moduleName);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<AnyRoutine>(GetProcAddress(module, routineName));
}

}  // namespace kelvo

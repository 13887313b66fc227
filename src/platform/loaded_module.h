// Routines of a module that is already in the process, found by name when a call needs them:
// a library that uses them still loads on a platform that lacks them.
#pragma once

#include "platform/text.h"

namespace kelvo {

// The generic function type, which converts to and from any other without warning.
using AnyRoutine = void (*)();

// The named routine of the loaded module `moduleName`; null when the module is not loaded or
// lacks the routine. The module is only found, never loaded (nor unloaded). Inline: a name
// composition looks its routine up on every call, and the look-up is then no call of its own.
inline AnyRoutine FindLoadedRoutine(const Char* moduleName, const char* routineName) noexcept {
    const HMODULE module = GetModuleHandleW(moduleName);
    if (module == nullptr) return nullptr;
    return reinterpret_cast<AnyRoutine>(GetProcAddress(module, routineName));
}

// The same, as the routine's own function type, which the caller vouches for.
template <class Routine>
Routine FindLoadedRoutineAs(const Char* moduleName, const char* routineName) noexcept {
    return reinterpret_cast<Routine>(FindLoadedRoutine(moduleName, routineName));
}

}  // namespace kelvo

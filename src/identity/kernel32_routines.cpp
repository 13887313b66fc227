#include "identity/kernel32_routines.h"

#include "platform/text.h"

namespace kelvo::identity {

abi::PackageNameFromIdRoutine FindKernel32Routine(const char* routineName) noexcept {
    // kernel32 is in every process, so it is only found, never loaded (nor unloaded).
    const HMODULE kernel32 = GetModuleHandleW(KELVO_TEXT("kernel32.dll"));
    if (kernel32 == nullptr) return nullptr;
    const FARPROC routine = GetProcAddress(kernel32, routineName);
    if (routine == nullptr) return nullptr;
    // Through the generic function type, which converts to and from any other without warning.
    using AnyRoutine = void (*)();
    return reinterpret_cast<abi::PackageNameFromIdRoutine>(reinterpret_cast<AnyRoutine>(routine));
}

}  // namespace kelvo::identity

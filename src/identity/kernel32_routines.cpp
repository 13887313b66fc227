/*
 * Looks up a package-name routine by name in the loaded kernel32, for ComposeName to test for null
 * and call.
 */
#include "identity/kernel32_routines.h"

#include "platform/loaded_module.h"

namespace kelvo::identity {

abi::PackageNameFromIdRoutine FindKernel32Routine(const char* routineName) noexcept {
    // kernel32 is in every process.
    return FindLoadedRoutineAs<abi::PackageNameFromIdRoutine>(KELVO_TEXT("kernel32.dll"),
                                                              routineName);
}

}  // namespace kelvo::identity

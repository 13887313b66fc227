// The kernel32 routines that compose package names, found when a call needs them: the library
// still loads on a platform that lacks them, and only the calls that need them fail.
#pragma once

#include "platform/abi/package_id.h"
#include "platform/loaded_module.h"

namespace kelvo::identity {

inline constexpr char kPackageFullNameFromId[] = "PackageFullNameFromId";
inline constexpr char kPackageFamilyNameFromId[] = "PackageFamilyNameFromId";

// The named routine of the loaded kernel32; null when the module or the routine is absent.
// Looked up on every call: the library keeps no state between calls.
inline abi::PackageNameFromIdRoutine FindKernel32Routine(const char* routineName) noexcept {
    // kernel32 is in every process.
    return FindLoadedRoutineAs<abi::PackageNameFromIdRoutine>(KELVO_TEXT("kernel32.dll"),
                                                              routineName);
}

}  // namespace kelvo::identity

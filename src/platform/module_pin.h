// The library stays mapped for the rest of the process once it has handed the platform an
// object of its own (a completion handler, a dependency list): the platform may run or release
// that object after the call returned, and the host may have unloaded the library by then.
#pragma once

namespace kelvo {

// Pins the library's module on first use; later calls cost nothing. Raises the platform error
// when the module cannot be pinned, before anything is handed over.
void KeepLibraryLoaded();

}  // namespace kelvo

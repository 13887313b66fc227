// Loading and unloading the library as a host does, by its file, without linking it.
#pragma once

namespace kelvo::testing {

// Null when the library cannot be loaded (or, on Windows, its imports not redirected to the
// stand-in, which then is the platform).
void* LoadLibraryFile();
void* FindEntryPoint(void* library, const char* name);
bool UnloadLibrary(void* library);
// Whether the library is still mapped in the process.
bool LibraryStillMapped();

}  // namespace kelvo::testing

// The suite's redirected run under Wine: KELVO.dll, as shipped, with its imports of the
// platform's runtime, events, waits, handles, C runtime allocations, error information, system
// texts and kernel32 lookups patched to the stand-in's routines after it was loaded.
#pragma once

#include <string>

namespace kelvo::testing {

// Patches the import address table of the loaded module (an HMODULE). Returns the reason when
// the module cannot be patched, else the empty text.
std::string RedirectImportsToStandin(void* module);

}  // namespace kelvo::testing

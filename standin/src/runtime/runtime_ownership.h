// Whether the runtime beneath the stand-in's classes is the stand-in's own. It is, but where
// the platform's runtime hosts the classes (kelvo-standin.dll on Windows): there strings,
// handles, events, waits and kernel32 routines are the platform's, which the stand-in neither
// sees nor steers.
#pragma once

namespace standin {

// Returns where the runtime is the stand-in's own; elsewhere ends the process with a reason
// naming `control`, rather than let a control pretend (a test that needs it skips there).
void RequireOwnRuntime(const char* control) noexcept;

}  // namespace standin

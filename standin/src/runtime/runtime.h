// Runtime-level state of the stand-in (strings, handles, apartments, error information, faults,
// call log, clock, activation), reset as one.
#pragma once

namespace standin::runtime {

// Back to a fresh runtime: no planned faults or withdrawals, empty call log, real clock.
// Live strings, objects and handles are not touched: tests compare them before and after.
void Reset();

}  // namespace standin::runtime

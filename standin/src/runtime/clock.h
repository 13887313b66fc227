// The one clock of the stand-in. Real by default; under test control virtual, where time moves
// on, to the earliest deadline or scheduled task, once every waiter is blocked and no worker has
// work, so that a ten-minute timeout takes no real time.
#pragma once

#include <cstdint>
#include <functional>

#include "standin/control.h"

namespace standin::clock {

// Milliseconds since the platform was reset.
std::uint64_t Now();

// Runs `task` on a worker thread once the clock reaches Now() + delayMs.
void Schedule(std::uint64_t delayMs, std::function<void()> task);

// Blocks until `ready()` is true or `timeoutMs` (INFINITE: never) has passed. `ready` looks
// at `source` (an event, say) and is evaluated under the clock's lock; whoever makes it true
// calls Notify(source). Returns ready().
bool WaitUntil(const void* source, const std::function<bool()>& ready, std::uint32_t timeoutMs);

// Wakes the waiters whose condition looks at `source`, and only those, so that they evaluate
// it again.
void Notify(const void* source);

void UseVirtual();
void UseReal();
bool IsVirtual();

// What the virtual clock has done since the last reset (the control's figures).
control::ClockCounts CountsSinceReset();

// Drops every scheduled task and starts the clock again at 0 (part of a reset).
void Reset();

}  // namespace standin::clock

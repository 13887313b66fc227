// What the clock needs to know about the workers: the virtual clock only moves on while no
// posted task is queued or running, so that a completion already under way is never overtaken
// by a timeout.
#pragma once

#include <functional>

namespace standin::workers {

// Post in two halves, for the clock, which posts under its own lock: Hand gives the task to a
// sleeping worker or queues it (it counts as busy at once), and WakeHanded wakes that worker
// once the lock is let go, so that the worker, often run at once on the same CPU, does not find
// the clock's lock held (a completion's SetEvent takes it) and sleep again.
struct Sleeper;
Sleeper* Hand(std::function<void()> task);  // null when no worker sleeps: one is started
void WakeHanded(Sleeper* woken) noexcept;

// Whether a posted task is queued or running (tasks parked in a clock wait do not count).
bool Busy() noexcept;

// A worker that blocks in a clock wait parks for the time of the wait, so that neither the
// virtual clock nor WaitForIdle waits for it. Park returns false on other threads.
bool Park() noexcept;
void Unpark() noexcept;

// Stops the pool at process exit: queued tasks are dropped, running ones have a grace period to
// finish, threads that did are joined and the others let go (one stuck in a read must not hold
// the process).
void Shutdown() noexcept;

}  // namespace standin::workers

namespace standin::clock {

// Wakes every waiter for good and stops the timer thread (process exit).
void Shutdown() noexcept;

// The workers have gone quiet: a virtual clock may move on (a real one needs no word).
void WorkersQuiet();

}  // namespace standin::clock

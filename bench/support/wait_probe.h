// A probe on the two kernel32 routines through which a call blocks and is woken: the program
// that links it defines SetEvent and WaitForSingleObject itself, so the library (and the
// stand-in) find these first; they note what the probe needs and call the stand-in's own.
#pragma once

#include <cstdint>

#include "platform/sdk.h"
#include "support/clocks.h"

namespace kelvo::bench {

struct ProbeRecord {
    std::int64_t setNs = 0;     // the first SetEvent after Arm()
    bool setElsewhere = false;  // on a thread other than the armed one
    std::int64_t waitEnteredNs = 0;
    std::int64_t waitReturnedNs = 0;
    std::int64_t waitEnteredCpuNs = 0;  // the armed thread's CPU time, when asked for
    std::int64_t waitReturnedCpuNs = 0;

    // The event was set on another thread while the armed thread was blocked in its wait.
    bool SawBlockedWakeUp() const noexcept {
        return setElsewhere && waitEnteredNs != 0 && setNs > waitEnteredNs;
    }
};

// From now on the calling thread's waits and the first SetEvent of any thread are noted. The
// thread's CPU clock is read around its waits only when asked for: a read costs about a
// microsecond, which would fall inside the interval of a timed wake-up.
void ArmProbe() noexcept;
void ArmProbeWithCpuClock() noexcept;
// Stops noting and returns what was seen since ArmProbe().
ProbeRecord DisarmProbe() noexcept;

// The stand-in's own routines, without the probe.
BOOL RealSetEvent(HANDLE event);
DWORD RealWaitForSingleObject(HANDLE handle, DWORD milliseconds);

}  // namespace kelvo::bench

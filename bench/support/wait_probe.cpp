#include "support/wait_probe.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kelvo::bench {
namespace {

template <class Function>
Function Next(const char* name) {
    // RTLD_NEXT searches only the objects loaded after this one; an ordinary lookup could find the
    // wrappers below and recurse.
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "the stand-in's %s is not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

std::atomic<bool> armed{false};
// Zero means that no SetEvent has been noted since arming.
std::atomic<std::int64_t> setNs{0};
std::atomic<bool> setElsewhere{false};
thread_local bool onArmedThread = false;
thread_local bool readCpuClock = false;
// Written and read by the armed thread only.
ProbeRecord waits;

}  // namespace

BOOL RealSetEvent(HANDLE event) {
    static const auto real = Next<BOOL (*)(HANDLE)>("SetEvent");
    return real(event);
}

DWORD RealWaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    static const auto real = Next<DWORD (*)(HANDLE, DWORD)>("WaitForSingleObject");
    return real(handle, milliseconds);
}

void ArmProbe() noexcept {
    setNs = 0;
    setElsewhere = false;
    waits = {};
    onArmedThread = true;
    readCpuClock = false;
    // Set last, so a thread that sees the probe armed also sees the cleared values.
    armed = true;
}

void ArmProbeWithCpuClock() noexcept {
    ArmProbe();
    // Must follow ArmProbe, which clears this flag.
    readCpuClock = true;
}

ProbeRecord DisarmProbe() noexcept {
    armed = false;
    onArmedThread = false;
    readCpuClock = false;
    ProbeRecord seen = waits;
    seen.setNs = setNs;
    seen.setElsewhere = setElsewhere;
    return seen;
}

}  // namespace kelvo::bench

STANDIN_API BOOL WINAPI SetEvent(HANDLE event) {
    using namespace kelvo::bench;
    // Only the first set is noted, before the real call, so its time precedes the wake-up it
    // causes.
    if (armed.load() && setNs.load() == 0) {
        setElsewhere = !onArmedThread;
        setNs = SteadyNowNs();
    }
    return RealSetEvent(event);
}

STANDIN_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    using namespace kelvo::bench;
    const bool noted = onArmedThread && armed.load();
    if (noted) {
        // The CPU clock is read outside the two steady readings, so its cost stays out of the
        // measured wait. A later wait overwrites an earlier one.
        if (readCpuClock) waits.waitEnteredCpuNs = ThreadCpuNs();
        waits.waitEnteredNs = SteadyNowNs();
    }
    const DWORD result = RealWaitForSingleObject(handle, milliseconds);
    if (noted) {
        waits.waitReturnedNs = SteadyNowNs();
        if (readCpuClock) waits.waitReturnedCpuNs = ThreadCpuNs();
    }
    return result;
}

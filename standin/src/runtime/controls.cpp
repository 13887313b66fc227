// The controls over the runtime (its events, waits, strings, routines and virtual clock), which
// apply where the runtime is the stand-in's own, and the runtime's reset.

#include "runtime/call_gate.h"
#include "runtime/clock.h"
#include "runtime/handle_table.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/runtime_ownership.h"
#include "runtime/thread_state.h"
#include "runtime/withdrawals.h"
#include "runtime/workers.h"
#include "standin/control.h"

namespace standin::control {

void FailEventCreation(int nth) {
    RequireOwnRuntime("FailEventCreation");
    PlanFault("CreateEventExW", nth, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), u"");
}

void FailWait(int nth) {
    RequireOwnRuntime("FailWait");
    PlanFault("WaitForSingleObject", nth, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), u"");
}

void WithdrawRoutine(const std::string& procName) {
    RequireOwnRuntime("WithdrawRoutine");
    standin::WithdrawRoutine(procName);
}

void UseVirtualClock() {
    RequireOwnRuntime("UseVirtualClock");
    clock::UseVirtual();
}

long LiveStrings() {
    RequireOwnRuntime("LiveStrings");
    return LiveStringCount();
}
long OpenHandles() {
    RequireOwnRuntime("OpenHandles");
    return OpenHandleCount();
}

void WaitForIdle() {
    standin::WaitForIdle();
}

}  // namespace standin::control

namespace standin::runtime {

void Reset() {
    ClearFaultPlans();
    ClearWithdrawals();
    ClearCallLog();
    RecordOnly({});
    ClearThreadErrorInfo();
    clock::Reset();
}

}  // namespace standin::runtime

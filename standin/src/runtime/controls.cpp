// The runtime's part of the test controls, and the runtime's reset.
#include <algorithm>

#include "runtime/call_gate.h"
#include "runtime/clock.h"
#include "runtime/handle_table.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/thread_state.h"
#include "runtime/withdrawals.h"
#include "runtime/workers.h"
#include "standin/control.h"

namespace standin::control {

void FailCall(const std::string& operation, int nth, HRESULT error, const std::u16string& message) {
    PlanFault(operation, nth, error, message);
}

void FailCallOverall(int k, HRESULT error, const std::u16string& message) {
    PlanFaultOverall(k, error, message);
}

void FailEventCreation(int nth) {
    PlanFault("CreateEventExW", nth, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), u"");
}

void FailWait(int nth) {
    PlanFault("WaitForSingleObject", nth, HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), u"");
}

void WithdrawClass(const std::u16string& className) {
    standin::WithdrawClass(className);
}
void WithdrawInterface(const GUID& iid) {
    standin::WithdrawInterface(iid);
}
void WithdrawRoutine(const std::string& procName) {
    standin::WithdrawRoutine(procName);
}

void UseVirtualClock() {
    clock::UseVirtual();
}
std::uint64_t NowMs() {
    return clock::Now();
}

std::vector<CallRecord> Calls() {
    return CallLog();
}

std::vector<CallRecord> CallsOf(const std::string& operation) {
    std::vector<CallRecord> calls = CallLog();
    std::erase_if(calls,
                  [&operation](const CallRecord& call) { return call.operation != operation; });
    return calls;
}

void ClearCalls() {
    ClearCallLog();
}

long LiveObjects() {
    return LiveObjectCount::Current();
}
long LiveStrings() {
    return LiveStringCount();
}
long OpenHandles() {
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
    ClearThreadErrorInfo();
    clock::Reset();
}

}  // namespace standin::runtime

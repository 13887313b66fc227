// The controls that work alike on every host: faults planned for the stand-in's own calls,
// withdrawn classes and views, the clock's time, the call log and the live objects.
#include <algorithm>
#include <utility>

#include "runtime/call_gate.h"
#include "runtime/clock.h"
#include "runtime/object.h"
#include "runtime/withdrawals.h"
#include "standin/control.h"

namespace standin::control {

void FailCall(const std::string& operation, int nth, HRESULT error, const std::u16string& message) {
    PlanFault(operation, nth, error, message);
}

void FailCallOverall(int k, HRESULT error, const std::u16string& message) {
    PlanFaultOverall(k, error, message);
}

void WithdrawClass(const std::u16string& className) {
    standin::WithdrawClass(className);
}
void WithdrawInterface(const GUID& iid) {
    standin::WithdrawInterface(iid);
}

std::uint64_t NowMs() {
    return clock::Now();
}

ClockCounts ClockCountsSinceReset() {
    return clock::CountsSinceReset();
}

std::vector<CallRecord> Calls() {
    return CallLog();
}

std::vector<CallRecord> CallsOf(const std::string& operation) {
    return CallLogOf(operation);
}

void ClearCalls() {
    ClearCallLog();
}

void RecordCallsOf(std::vector<std::string> operations) {
    RecordOnly(std::move(operations));
}

long LiveObjects() {
    return LiveObjectCount::Current();
}

}  // namespace standin::control

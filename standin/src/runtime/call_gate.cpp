#include "runtime/call_gate.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace standin {
namespace {

// A benchmark may run millions of calls; beyond this many records the log stops growing
// (the calls still count for planned faults).
constexpr std::size_t kMaxRecords = std::size_t{1} << 18;

struct Plan {
    bool anyOperation = false;
    std::string operation;
    int remaining = 0;
    PlannedFault fault;
};

struct Gate {
    std::mutex mutex;
    std::vector<control::CallRecord> log;
    std::vector<Plan> plans;
};

Gate& TheGate() {
    static Gate* gate = new Gate;  // never destroyed: worker threads may still log at exit
    return *gate;
}

void AddPlan(Plan plan) {
    if (plan.remaining < 1) return;
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.plans.push_back(std::move(plan));
}

}  // namespace

std::optional<PlannedFault> PassGate(std::string_view operation,
                                     std::initializer_list<std::string> arguments) noexcept {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    if (gate.log.size() < kMaxRecords) {
        try {
            gate.log.push_back({std::string(operation), std::vector<std::string>(arguments)});
        } catch (const std::bad_alloc&) {
            // The call still happens; only its record is lost.
        }
    }
    std::optional<PlannedFault> due;
    for (Plan& plan : gate.plans) {
        if (!plan.anyOperation && plan.operation != operation) continue;
        // Two plans that meet on one call are both used up by it; the earlier one answers.
        if (--plan.remaining == 0 && !due) due = std::move(plan.fault);
    }
    std::erase_if(gate.plans, [](const Plan& plan) { return plan.remaining <= 0; });
    return due;
}

bool PassKernelGate(std::string_view operation,
                    std::initializer_list<std::string> arguments) noexcept {
    if (std::optional<PlannedFault> fault = PassGate(operation, arguments)) {
        SetLastError(Win32CodeOf(fault->error));
        return false;
    }
    return true;
}

void PlanFault(std::string operation, int nth, HRESULT error, std::u16string message) {
    AddPlan({false, std::move(operation), nth, {error, std::move(message)}});
}

void PlanFaultOverall(int k, HRESULT error, std::u16string message) {
    AddPlan({true, {}, k, {error, std::move(message)}});
}

void ClearFaultPlans() {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.plans.clear();
}

std::vector<control::CallRecord> CallLog() {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    return gate.log;
}

std::vector<control::CallRecord> CallLogOf(std::string_view operation) {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    std::vector<control::CallRecord> calls;
    for (const control::CallRecord& call : gate.log)
        if (call.operation == operation) calls.push_back(call);
    return calls;
}

void ClearCallLog() {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.log.clear();
}

}  // namespace standin

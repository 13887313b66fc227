#include "runtime/call_gate.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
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
    std::vector<std::string> recordedOperations;  // empty: every operation is recorded
    // Mirrors of log.size() < kMaxRecords and !plans.empty(), written under the mutex and
    // read without it: a call that is neither recorded nor planned for passes untouched.
    std::atomic<bool> recording{true};
    std::atomic<bool> planned{false};
    std::atomic<bool> filtered{false};  // mirrors !recordedOperations.empty()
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
    gate.planned.store(true);
}

bool Recorded(Gate& gate, std::string_view operation) {
    if (!gate.filtered.load()) return true;
    std::lock_guard lock(gate.mutex);
    const auto& wanted = gate.recordedOperations;
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), operation) != wanted.end();
}

std::optional<control::CallRecord> Record(std::string_view operation,
                                          std::initializer_list<LoggedArgument> arguments) {
    try {
        control::CallRecord record{std::string(operation), {}};
        record.arguments.reserve(arguments.size());
        for (const LoggedArgument& argument : arguments)
            record.arguments.push_back(argument.Text());
        return record;
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // the call still happens; only its record is lost
    }
}

}  // namespace

std::optional<PlannedFault> PassGate(std::string_view operation,
                                     std::initializer_list<LoggedArgument> arguments) noexcept {
    Gate& gate = TheGate();
    const bool recording = gate.recording.load() && Recorded(gate, operation);
    if (!recording && !gate.planned.load()) return std::nullopt;
    // Formatted outside the lock, so that callers do not queue behind each other's texts.
    std::optional<control::CallRecord> record;
    if (recording) record = Record(operation, arguments);
    std::lock_guard lock(gate.mutex);
    if (record && gate.log.size() < kMaxRecords) {
        try {
            gate.log.push_back(std::move(*record));
        } catch (const std::bad_alloc&) {
            // The call still happens; only its record is lost.
        }
        if (gate.log.size() >= kMaxRecords) gate.recording.store(false);
    }
    std::optional<PlannedFault> due;
    for (Plan& plan : gate.plans) {
        if (!plan.anyOperation && plan.operation != operation) continue;
        // Two plans that meet on one call are both used up by it; the earlier one answers.
        if (--plan.remaining == 0 && !due) due = std::move(plan.fault);
    }
    std::erase_if(gate.plans, [](const Plan& plan) { return plan.remaining <= 0; });
    gate.planned.store(!gate.plans.empty());
    return due;
}

bool PassKernelGate(std::string_view operation,
                    std::initializer_list<LoggedArgument> arguments) noexcept {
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
    gate.planned.store(false);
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

void RecordOnly(std::vector<std::string> operations) {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.recordedOperations = std::move(operations);
    gate.filtered.store(!gate.recordedOperations.empty());
}

void ClearCallLog() {
    Gate& gate = TheGate();
    std::lock_guard lock(gate.mutex);
    gate.log.clear();
    gate.recording.store(true);
}

}  // namespace standin

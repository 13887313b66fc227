// Starting an asynchronous operation as its plan says: the real work or a planned outcome,
// ending at once, on a worker, after a delay on the clock, or never.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "classes/async_operation.h"
#include "classes/guarded_call.h"
#include "classes/operation_plans.h"
#include "runtime/clock.h"
#include "runtime/workers.h"

namespace standin::classes {

// Runs an operation's work on a worker: whatever it throws ends the operation in Error with the
// failure's code (as the error and the extended error) and text, and never the worker.
template <class Work>
Outcome GuardedWork(Work& work) noexcept {
    try {
        return work();
    } catch (...) {
        Failure failure = CurrentFailure();
        return Outcome::Failed(failure.code, failure.code, std::move(failure.text));
    }
}

// Returns the new operation with one reference for the caller, or null when memory ran out.
// `work` runs where the operation ends and says how it ends when the plan performs it.
template <class Operation>
Operation* StartOperation(const std::string& name, std::function<Outcome()> work) {
    const control::OperationPlan plan = TakePlan(name).value_or(control::OperationPlan{});
    auto* operation = MakeObject<Operation>();
    if (operation == nullptr) return nullptr;
    operation->SetHonourCancel(plan.honourCancel);
    operation->SetGetResultsWhileStarted(plan.getResultsWhileStarted);
    auto end = [plan, work = std::move(work)]() -> Outcome {
        switch (plan.outcome) {
            case control::Outcome::Complete: {
                Outcome outcome = Outcome::Completed();
                outcome.launchResult = plan.launchResult;
                return outcome;
            }
            case control::Outcome::Fail:
                return Outcome::Failed(plan.errorCode, plan.extendedErrorCode, plan.errorText);
            case control::Outcome::Cancel: {
                Outcome outcome;
                outcome.status = kelvo::abi::AsyncStatus::Canceled;
                return outcome;
            }
            default:
                return work();
        }
    };
    // An operation planned to end on a status read ends there, not on its timing.
    if (plan.endsAfterStatusReads > 0) {
        operation->EndAfterStatusReads(plan.endsAfterStatusReads,
                                       [end] { return GuardedWork(end); });
        return operation;
    }
    if (plan.outcome == control::Outcome::Never) return operation;
    if (plan.timing == control::Timing::AlreadyFinal) {
        operation->Finish(GuardedWork(end));
        return operation;
    }
    // The pending work keeps the operation alive until it ends, or until the work is dropped
    // unrun (a reset clears the clock's schedule).
    operation->AddRef();
    std::shared_ptr<Operation> kept(operation, [](Operation* held) { held->Release(); });
    auto finish = [kept = std::move(kept), end = std::move(end)] {
        if (kept->IsStarted()) kept->Finish(GuardedWork(end));
    };
    try {
        if (plan.timing == control::Timing::After)
            clock::Schedule(plan.delayMs, std::move(finish));
        else
            Post(std::move(finish));
    } catch (...) {
        operation->Release();  // the caller's reference: the operation never started
        throw;
    }
    return operation;
}

}  // namespace standin::classes

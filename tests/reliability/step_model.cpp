#include "reliability/step_model.h"

namespace kelvo::reliability {
namespace {

using standin::control::OperationPlan;
using standin::control::Outcome;
using standin::control::Timing;

// Well under the ten-minute limit (600,000 ms) but above zero, so an operation planned with it is
// still running when its wait fails.
constexpr std::uint64_t kBeforeTheLimitMs = 1000;

enum class State { Completed, Error, Canceled, Started };

// The operation's state when it is collected, and whether its wait asked for a cancel.
State StateAtCollection(StepEnd end, bool waitFailed, std::size_t& cancels) {
    // The collection reads the status once; only an operation that ends on that read is
    // collected as it is after it.
    if (end == StepEnd::CompletesWhileCollected) {
        // A wait that reached the limit asked for a cancel, which this operation ignores; a failed
        // wait never got that far.
        if (!waitFailed) ++cancels;
        return State::Completed;
    }
    // No virtual time passes in a failed wait, so even a step planned to complete after 1000 ms
    // counts as Started. Only an operation that was final beforehand keeps its error.
    if (waitFailed) return end == StepEnd::FinalAtOnce ? State::Error : State::Started;
    switch (end) {
        case StepEnd::Completes:
            return State::Completed;
        case StepEnd::Fails:
        case StepEnd::FinalAtOnce:
            return State::Error;
        case StepEnd::IsCanceled:
            return State::Canceled;
        case StepEnd::TimesOutCanceled:
            ++cancels;
            return State::Canceled;
        case StepEnd::TimesOutRunning:
        case StepEnd::CompletesLate:
        case StepEnd::CompletesWhileCollected:
            // CompletesWhileCollected has already returned above; its label here keeps the switch
            // covering every enumerator.
            ++cancels;
            return State::Started;
    }
    return State::Started;
}

}  // namespace

OperationPlan PlanOf(const Step& step) {
    OperationPlan plan;
    plan.timing = Timing::After;
    plan.delayMs = kBeforeTheLimitMs;
    switch (step.end) {
        case StepEnd::Completes:
            plan.outcome = Outcome::Complete;
            break;
        case StepEnd::Fails:
        case StepEnd::FinalAtOnce:
            plan.outcome = Outcome::Fail;
            plan.errorCode = static_cast<HRESULT>(step.errorCode);
            plan.extendedErrorCode = static_cast<HRESULT>(step.errorCode);
            plan.errorText = step.errorText;
            if (step.end == StepEnd::FinalAtOnce) plan.timing = Timing::AlreadyFinal;
            break;
        case StepEnd::IsCanceled:
            plan.outcome = Outcome::Cancel;
            break;
        case StepEnd::TimesOutCanceled:
            // honourCancel keeps its default here, unlike in the next case; that alone separates
            // Canceled from Started at collection.
            plan.outcome = Outcome::Never;
            break;
        case StepEnd::TimesOutRunning:
            plan.outcome = Outcome::Never;
            plan.honourCancel = false;
            break;
        case StepEnd::CompletesLate:
            plan.outcome = Outcome::Complete;
            // About 34.7 days, far past the limit yet below kDrainMs (4,294,967,294), so a drain
            // still reaches the completion.
            plan.delayMs = kLateCompletionMs;
            plan.honourCancel = false;
            break;
        case StepEnd::CompletesWhileCollected:
            plan.outcome = Outcome::Complete;
            plan.honourCancel = false;
            plan.endsAfterStatusReads = 1;
            break;
    }
    return plan;
}

void PlanSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) standin::control::PlanOperation(step.planName, PlanOf(step));
}

std::string CancelsText(std::size_t cancels) {
    return "cancels=" + std::to_string(cancels);
}

Outputs ExpectSteps(OperationKind kind, const std::vector<Step>& steps, const StepFault& fault) {
    using Kind = StepFault::Kind;
    Outputs seen;
    std::size_t cancels = 0;
    for (std::size_t s = 0; s < steps.size(); ++s) {
        // StepFault::step counts from 0, while FaultPoint::index counts its calls from 1.
        const bool faulted = fault.kind != Kind::None && fault.step == s;
        // No event for the first step: nothing was done. For a later step: the request is
        // unfinished, so Failure, with the earlier step's code and text.
        if (faulted && fault.kind == Kind::EventCreation) {
            if (s == 0) seen = Outputs{};
            seen.result = KELVO_FAILURE;
            // Leaves the loop, so the cancels of earlier steps are still written to `others`
            // below.
            break;
        }
        const bool copyFails = faulted && fault.kind == Kind::TextCopy;
        const auto stored = [copyFails](std::u16string text) -> std::optional<std::u16string> {
            if (copyFails) return std::nullopt;
            return text;
        };
        const Step& step = steps[s];
        switch (StateAtCollection(step.end, faulted && fault.kind == Kind::Wait, cancels)) {
            case State::Completed:
                // The code and text of an earlier step stay: Fails followed by Completes gives
                // KELVO_SUCCESS beside the first step's errorCode.
                seen.result = KELVO_SUCCESS;
                break;
            case State::Canceled:
                seen.result = KELVO_CANCELED;
                seen.errorText = stored(u"");
                break;
            case State::Error:
                seen.errorCode = step.errorCode;
                if (kind == OperationKind::Deployment) {
                    seen.result = step.mapped;
                    seen.errorText = stored(step.errorText);
                } else {
                    seen.result = KELVO_FAILURE;
                    seen.errorText = stored(u"");
                }
                break;
            // Built afresh, so what earlier steps left is dropped; the cancel count still includes
            // theirs and this step's own.
            case State::Started:
                // The results of a running operation are refused: that ends the call.
                return Outputs{KELVO_FAILURE, kIllegalMethodCall, stored(kIllegalMethodCallText),
                               CancelsText(cancels)};
        }
    }
    seen.others = CancelsText(cancels);
    return seen;
}

}  // namespace kelvo::reliability

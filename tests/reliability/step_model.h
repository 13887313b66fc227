// The waited steps of the deployment and launch functions as the caller sees them: how a step's
// operation ends, the plan that makes the stand-in end it so, and what the collection of each
// step leaves in the caller's result, errorCode and errorText, carried over from step to step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reliability/outputs.h"
#include "standin/control.h"

namespace kelvo::reliability {

// How one step's operation ends. Every end that comes before the ten-minute limit comes on the
// virtual clock, so that an operation is still running when its wait fails.
enum class StepEnd {
    Completes,         // completed before the limit
    Fails,             // ended in error before the limit
    IsCanceled,        // canceled by the platform before the limit
    FinalAtOnce,       // ended in error before the handler was attached
    TimesOutCanceled,  // still running at the limit; the cancel takes effect at once
    TimesOutRunning,   // still running at the limit; the cancel is ignored, it never ends
    CompletesLate,     // still running at the limit; the cancel is ignored, it completes later
    CompletesWhileCollected,  // still running when collected; completes once its status is read
};

enum class OperationKind { Deployment, Launch };

struct Step {
    std::string planName;  // as the stand-in's plans name the operation
    StepEnd end = StepEnd::Completes;
    std::uint32_t errorCode = 0;         // Fails, FinalAtOnce
    std::u16string errorText;            // Fails, FinalAtOnce (deployments only)
    kelvoResult mapped = KELVO_FAILURE;  // what the deployment error is named as
};

// The virtual time after which a late completion comes.
inline constexpr std::uint64_t kLateCompletionMs = 3'000'000'000;
// A wait long enough to let every late completion of a call come.
inline constexpr std::uint32_t kDrainMs = 0xFFFFFFFE;

standin::control::OperationPlan PlanOf(const Step& step);
// Plans every step's operation.
void PlanSteps(const std::vector<Step>& steps);

// A step's operation as a fault may change it.
struct StepFault {
    enum class Kind { None, EventCreation, Wait, TextCopy } kind = Kind::None;
    std::size_t step = 0;
};

// What the caller sees after the steps ran, with the number of cancels the waits asked for in
// `others` ("cancels=N").
Outputs ExpectSteps(OperationKind kind, const std::vector<Step>& steps, const StepFault& fault);

// The text and code that a platform refusing to give the results of a running operation reports.
inline constexpr std::uint32_t kIllegalMethodCall = 0x8000000E;
inline constexpr char16_t kIllegalMethodCallText[] = u"A method was called at an unexpected time.";

std::string CancelsText(std::size_t cancels);

}  // namespace kelvo::reliability

// Planned outcomes and timings of the stand-in's asynchronous operations (set by tests).
#pragma once

#include <optional>
#include <string>

#include "standin/control.h"

namespace standin::classes {

// The plan for the next operation started by `operation` ("AddPackageAsync", ...), if any.
std::optional<control::OperationPlan> TakePlan(const std::string& operation);

void AddPlan(const std::string& operation, const control::OperationPlan& plan);
void ClearPlans();

}  // namespace standin::classes

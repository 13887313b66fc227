/*
 * Keeps one queue of planned outcomes for each operation name, filled through the control
 * functions and drained by one plan per started operation. Plans for the same name are taken in
 * the order they were added, and a name with none left yields no plan. A single mutex guards all
 * the queues, while the count of running operations is a separate atomic outside that lock.
 */
#include "classes/operation_plans.h"

#include <deque>
#include <map>
#include <mutex>

#include "classes/async_operation.h"

namespace standin::classes {
namespace {

struct Plans {
    std::mutex mutex;
    std::map<std::string, std::deque<control::OperationPlan>> byOperation;
};

Plans& ThePlans() {
    static Plans plans;
    return plans;
}

}  // namespace

std::atomic<int>& RunningOperationCount() {
    static std::atomic<int> count{0};
    return count;
}

std::optional<control::OperationPlan> TakePlan(const std::string& operation) {
    Plans& plans = ThePlans();
    std::lock_guard lock(plans.mutex);
    auto found = plans.byOperation.find(operation);
    // Taking the last plan leaves an empty queue in the map, so finding the name is not enough:
    // front() on an empty deque is undefined.
    if (found == plans.byOperation.end() || found->second.empty()) return std::nullopt;
    control::OperationPlan plan = found->second.front();
    found->second.pop_front();
    return plan;
}

void AddPlan(const std::string& operation, const control::OperationPlan& plan) {
    Plans& plans = ThePlans();
    std::lock_guard lock(plans.mutex);
    plans.byOperation[operation].push_back(plan);
}

void ClearPlans() {
    Plans& plans = ThePlans();
    std::lock_guard lock(plans.mutex);
    plans.byOperation.clear();
}

}  // namespace standin::classes

namespace standin::control {

void PlanOperation(const std::string& operation, const OperationPlan& plan) {
    classes::AddPlan(operation, plan);
}

int RunningOperations() {
    return classes::RunningOperationCount().load();
}

}  // namespace standin::control

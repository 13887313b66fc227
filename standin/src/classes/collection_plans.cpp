/*
 * Keeps planned collection behaviour in one queue per operation name and applies a plan to the
 * collection that took it. PlanCollection appends, TakeCollectionPlan removes the oldest, and the
 * CollectionSchedule then owns its plan, so ClearCollectionPlans affects only plans not yet taken.
 * A mutex guards the queues; the schedule's counters are atomic and need no lock.
 */
#include "classes/collection_plans.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "runtime/error_info.h"

namespace standin::classes {
namespace {

struct Plans {
    std::mutex mutex;
    std::map<std::string, std::deque<control::CollectionPlan>> byOperation;
};

Plans& ThePlans() {
    static Plans plans;
    return plans;
}

}  // namespace

control::CollectionPlan TakeCollectionPlan(const std::string& operation) {
    Plans& plans = ThePlans();
    std::lock_guard lock(plans.mutex);
    auto found = plans.byOperation.find(operation);
    // A used-up queue stays in the map as an empty deque, so both tests are needed before front().
    if (found == plans.byOperation.end() || found->second.empty()) return {};
    control::CollectionPlan plan = std::move(found->second.front());
    found->second.pop_front();
    return plan;
}

HRESULT CollectionSchedule::Step() noexcept {
    const int step = steps_.fetch_add(1, std::memory_order_relaxed) + 1;
    // Steps count from 1, so a failAtStep of 0 or less plans no failure. With 3, steps one and two
    // pass, the third fails and the fourth passes again.
    if (plan_.failAtStep < 1 || step != plan_.failAtStep) return S_OK;
    if (plan_.message.empty()) return OriginateWithSystemText(plan_.error);
    return Originate(plan_.error, plan_.message);
}

std::size_t CollectionSchedule::BeginWalk(std::size_t available) noexcept {
    const std::size_t walk = walks_.fetch_add(1, std::memory_order_relaxed);
    // With walkSizes {2, 5} and 3 elements available, the first walk answers 2, the second min(3,
    // 5) = 3, and the third has no entry and answers all 3.
    if (walk >= plan_.walkSizes.size()) return available;
    return std::min(available, plan_.walkSizes[walk]);
}

}  // namespace standin::classes

namespace standin::control {

void PlanCollection(const std::string& operation, const CollectionPlan& plan) {
    classes::Plans& plans = classes::ThePlans();
    std::lock_guard lock(plans.mutex);
    plans.byOperation[operation].push_back(plan);
}

void ClearCollectionPlans() {
    classes::Plans& plans = classes::ThePlans();
    std::lock_guard lock(plans.mutex);
    plans.byOperation.clear();
}

}  // namespace standin::control

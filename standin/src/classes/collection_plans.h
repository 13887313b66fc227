// Planned walks and faults of the collections that the package manager hands out (set by
// tests through standin/collection_controls.h), and the step count that applies them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <utility>

#include "standin/collection_controls.h"

namespace standin::classes {

// The plan for the next collection handed out by `operation`, or the plan that changes nothing.
control::CollectionPlan TakeCollectionPlan(const std::string& operation);

// One collection's plan at work, shared by the collection and its iterators (thread-safe).
class CollectionSchedule {
public:
    explicit CollectionSchedule(control::CollectionPlan plan) noexcept : plan_(std::move(plan)) {}

    // Counts one step; the planned failure (originated) when it is this one, else S_OK.
    HRESULT Step() noexcept;

    // Begins the next walk: how many of the `available` elements it answers.
    std::size_t BeginWalk(std::size_t available) noexcept;

private:
    const control::CollectionPlan plan_;
    std::atomic<int> steps_{0};
    std::atomic<std::size_t> walks_{0};
};

}  // namespace standin::classes

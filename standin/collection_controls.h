// Controls over the collections that the stand-in's package manager hands out (the packages of a
// family, the users of a package), for tests only: a collection that answers another number of
// elements on a later walk, or fails at one of its steps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/control.h"

namespace standin::control {

struct CollectionPlan {
    // How many elements each walk answers, one entry per walk in order (a walk starts at
    // IIterable.First): walk k answers the first walkSizes[k-1] elements, or all of them when
    // the entry is larger. Walks beyond the list answer every element.
    std::vector<std::size_t> walkSizes;
    // The step that fails (1: the first), counting every IIterable.First, IIterator.get_Current,
    // get_HasCurrent, MoveNext and GetMany call on the collection and its iterators, in the order
    // made; 0: none. The failure is originated as a platform call's is: with `message`, or the
    // system text of `error` when the message is empty.
    int failAtStep = 0;
    HRESULT error = E_FAIL;
    std::u16string message;
};

// Plans the next collection handed out by `operation` ("FindUsers",
// "FindPackagesByUserSecurityIdPackageFamilyName", ...); plans for one name are used in order.
STANDIN_CONTROL void PlanCollection(const std::string& operation, const CollectionPlan& plan);

// Drops the collection plans not used yet.
STANDIN_CONTROL void ClearCollectionPlans();

}  // namespace standin::control

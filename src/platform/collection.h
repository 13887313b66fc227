// Walking a platform collection (IIterable). Its size is never asked of the platform: it is only
// known by walking, and every walk starts again from IIterable.First.
#pragma once

#include <cstddef>
#include <limits>
#include <utility>

#include "platform/abi/foundation.h"
#include "platform/com_ptr.h"

namespace kelvo {

// One pass over `collection` from a fresh iterator, in the collection's order: visit(element)
// for each element, as a ComPtr<Interface> that is released after the visit. A failed step
// raises the platform exception and ends the walk.
template <class Interface, class Visit>
void WalkCollection(abi::IIterable<Interface*>& collection, Visit&& visit) {
    ComPtr<abi::IIterator<Interface*>> iterator;
    Check(collection.First(iterator.Put()));
    boolean hasCurrent = 0;
    Check(iterator->get_HasCurrent(&hasCurrent));
    while (hasCurrent) {
        ComPtr<Interface> element;
        Check(iterator->get_Current(element.Put()));
        visit(std::as_const(element));
        Check(iterator->MoveNext(&hasCurrent));
    }
}

// The number of elements one walk visits. The count saturates at the size type's largest
// value, which no allocation can meet, instead of wrapping to a small number.
template <class Interface>
std::size_t CountElements(abi::IIterable<Interface*>& collection) {
    std::size_t count = 0;
    WalkCollection(collection, [&count](const ComPtr<Interface>&) {
        if (count != std::numeric_limits<std::size_t>::max()) ++count;
    });
    return count;
}

}  // namespace kelvo

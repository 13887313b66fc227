/*
 * Fills an array the caller already sees, and frees it in the destructor unless it was handed
 * over.
 */
#include "query/users_list.h"

#include <limits>

#include "platform/caller_memory.h"
#include "platform/platform_error.h"

namespace kelvo {

UsersList::UsersList(Char*** destination, std::size_t count) : destination_(destination) {
    // One slot more for the ending null: 3 identifiers take 4 slots. The largest count stays, as
    // adding 1 would wrap to 0.
    const std::size_t slots = count == std::numeric_limits<std::size_t>::max() ? count : count + 1;
    slots_ = static_cast<Char**>(AllocateForCaller(PointerArrayBytes(slots)));
    *destination_ = slots_;
    if (slots_ == nullptr) RaisePlatformError(E_OUTOFMEMORY);
    capacity_ = count;
}

UsersList::~UsersList() {
    if (handedOver_) return;
    for (std::size_t i = 0; i < filled_; ++i) ReleaseForCaller(slots_[i]);
    ReleaseForCaller(slots_);
    *destination_ = nullptr;
}

void UsersList::Append(const Char* identifier) {
    if (Full()) return;
    Char* copy = CopyTextForCaller(identifier);
    if (copy == nullptr) RaisePlatformError(E_OUTOFMEMORY);
    // Counted only once the copy exists, so the destructor frees no empty slot.
    slots_[filled_++] = copy;
}

void UsersList::HandOver() noexcept {
    slots_[filled_] = nullptr;
    handedOver_ = true;
}

}  // namespace kelvo

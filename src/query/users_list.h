// The users list as it is handed to the caller: one C runtime array of count + 1 slots, one C
// runtime copy per identifier, ended by a null slot; the caller frees each string, then the
// array.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace kelvo {

// Builds the list in the caller's variable. Until HandOver() the list owns what it holds: any
// other way out frees every copy and the array and leaves null in the caller's variable, so a
// caller never holds an unterminated list.
class UsersList {
public:
    // Allocates the array for `count` identifiers at its final size and stores its address in
    // *destination at once. An array that cannot be allocated leaves null there and raises
    // E_OUTOFMEMORY.
    UsersList(Char*** destination, std::size_t count);
    UsersList(const UsersList&) = delete;
    UsersList& operator=(const UsersList&) = delete;
    ~UsersList();

    // True once `count` identifiers are in: the array has no slot for another one.
    bool Full() const noexcept { return filled_ == capacity_; }

    // Copies the identifier into the next slot; a full list takes nothing more. A copy that
    // cannot be allocated raises E_OUTOFMEMORY.
    void Append(const Char* identifier);

    // Ends the list after the last copy; from now on it belongs to the caller.
    void HandOver() noexcept;

private:
    Char*** destination_;
    Char** slots_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t filled_ = 0;
    bool handedOver_ = false;
};

}  // namespace kelvo

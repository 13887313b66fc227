// Memory that the library hands to its caller (the users list): blocks of the C runtime's heap,
// which the caller releases with free. The strings in it are _wcsdup copies of the same heap.
#pragma once

#include <cstddef>

namespace kelvo {

// A block of `bytes` bytes, or null when the heap cannot provide it.
void* AllocateForCaller(std::size_t bytes) noexcept;

// The bytes of an array of `slots` pointers. A product that does not fit the size type is
// replaced by its largest value, which no allocation can meet, never by its low bits.
std::size_t PointerArrayBytes(std::size_t slots) noexcept;

}  // namespace kelvo

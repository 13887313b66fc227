// Memory that the library hands to its caller (error texts, the users list): blocks of the C
// runtime's heap, which the caller releases with that runtime's free.
#pragma once

#include <cstddef>

#include "platform/text.h"

namespace kelvo {

// A block of `bytes` bytes, or null when the heap cannot provide it.
void* AllocateForCaller(std::size_t bytes) noexcept;

// A copy of the NUL-terminated `text` (not null), or null when the heap cannot provide it.
Char* CopyTextForCaller(const Char* text) noexcept;

// Releases a block of the caller's heap, as the caller would; null is ignored.
void ReleaseForCaller(void* block) noexcept;

// The bytes of an array of `slots` pointers. A product that does not fit the size type is
// replaced by its largest value, which no allocation can meet, never by its low bits.
std::size_t PointerArrayBytes(std::size_t slots) noexcept;

}  // namespace kelvo

#include "platform/caller_memory.h"

#include <cstdlib>
#include <limits>

#ifndef _WIN32
#include <crt_heap.h>
#endif

namespace kelvo {

void* AllocateForCaller(std::size_t bytes) noexcept {
#ifdef _WIN32
    return std::malloc(bytes);
#else
    // Where the host's platform SDK provides the C runtime routines (_wcsdup), it provides the
    // heap allocation of the same runtime too.
    return CrtMalloc(bytes);
#endif
}

Char* CopyTextForCaller(const Char* text) noexcept {
    return _wcsdup(text);
}

void ReleaseForCaller(void* block) noexcept {
    std::free(block);
}

std::size_t PointerArrayBytes(std::size_t slots) noexcept {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
    constexpr std::size_t kSlotSize = sizeof(void*);
    return slots > kLargest / kSlotSize ? kLargest : slots * kSlotSize;
}

}  // namespace kelvo

// The C runtime's malloc for platform programs: the host's heap, behind the call gate, so that
// tests can make an allocation fail ("malloc" in the call log, with the byte count).
#include <crt_heap.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "runtime/call_gate.h"

namespace {

// The platform's C runtime refuses larger requests at once, before it asks its heap.
constexpr std::size_t kLargestRequest = SIZE_MAX & ~std::size_t{0x1F};

}  // namespace

STANDIN_API void* CrtMalloc(std::size_t bytes) {
    try {
        if (standin::PassGate("malloc", {bytes})) {
            errno = ENOMEM;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return nullptr;
    }
    if (bytes > kLargestRequest) {
        errno = ENOMEM;
        return nullptr;
    }
    return std::malloc(bytes);
}

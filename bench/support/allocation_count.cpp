// The process's malloc family, forwarding to the C library's own entry points and counting
// each block handed out. glibc lets a program replace malloc this way; free, calloc, realloc
// and the aligned forms are replaced with it so that every block comes from one allocator.
#include "support/allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

// Trivial types only: the counters are touched from inside malloc, also while a thread starts.
std::atomic<bool> countingProcess{false};
std::atomic<std::uint64_t> processAllocations{0};
std::atomic<std::uint64_t> processReleases{0};

void Count() noexcept {
    if (countingProcess.load(std::memory_order_relaxed))
        processAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* Counted(void* block) noexcept {
    if (block != nullptr) Count();
    return block;
}

bool IsPowerOfTwo(std::size_t value) noexcept {
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    return Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
    return Counted(__libc_calloc(count, size));
}

// A realloc that moves or grows a block is an allocation too: it may take a fresh block.
void* realloc(void* block, std::size_t size) {
    return Counted(__libc_realloc(block, size));
}

void free(void* block) {
    if (block != nullptr && countingProcess.load(std::memory_order_relaxed))
        processReleases.fetch_add(1, std::memory_order_relaxed);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
    void* made = Counted(__libc_memalign(alignment, size));
    if (made == nullptr) return ENOMEM;
    *block = made;
    return 0;
}

}  // extern "C"

namespace kelvo::bench {

std::uint64_t ProcessAllocations() noexcept {
    return processAllocations.load(std::memory_order_relaxed);
}

std::uint64_t ProcessReleases() noexcept {
    return processReleases.load(std::memory_order_relaxed);
}

CountingAllocations::CountingAllocations() noexcept {
    countingProcess.store(true, std::memory_order_relaxed);
}

CountingAllocations::~CountingAllocations() {
    countingProcess.store(false, std::memory_order_relaxed);
}

}  // namespace kelvo::bench

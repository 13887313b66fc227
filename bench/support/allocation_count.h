// Heap allocations, counted by the benchmark program's own malloc (every allocation of the
// process goes through it: the library's, the stand-in's, SQLite's, operator new's).
#pragma once

#include <cstdint>

namespace kelvo::bench {

// Allocations made by every thread while counting is on (off by default, so that runs that are
// not counted do not contend on the counter).
std::uint64_t ProcessAllocations() noexcept;
// Blocks released by every thread while counting is on.
std::uint64_t ProcessReleases() noexcept;

// Process-wide counting on for its lifetime.
class CountingAllocations {
public:
    CountingAllocations() noexcept;
    CountingAllocations(const CountingAllocations&) = delete;
    CountingAllocations& operator=(const CountingAllocations&) = delete;
    ~CountingAllocations();
};

}  // namespace kelvo::bench

// The two clocks the benchmarks read themselves: steady wall time and the calling thread's CPU.
#pragma once

#include <time.h>

#include <cstdint>

namespace kelvo::bench {

inline std::int64_t SteadyNowNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline std::int64_t ThreadCpuNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace kelvo::bench

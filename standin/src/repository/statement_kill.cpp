/*
 * Keeps one process-wide atomic countdown, first set from the environment, which KillAtStatement
 * overwrites and BeforeStatement lowers until it rests at 0.
 */
#include "repository/statement_kill.h"

#include <atomic>
#include <cstdlib>

#include "repository/process_end.h"

namespace standin::repository {
namespace {

long FromEnvironment() {
    const char* value = std::getenv("KELVO_STANDIN_KILL_AT_STATEMENT");
    if (value == nullptr || *value == '\0') return 0;
    char* end = nullptr;
    const long nth = std::strtol(value, &end, 10);
    // Trailing text, as in "7x", or a number below 1 leaves the kill disarmed.
    return *end == '\0' && nth > 0 ? nth : 0;
}

// Statements left before the kill; 0: disarmed.
std::atomic<long>& Remaining() {
    static std::atomic<long> remaining{FromEnvironment()};
    return remaining;
}

}  // namespace

void KillAtStatement(long nth) {
    Remaining().store(nth > 0 ? nth : 0);
}

void BeforeStatement() {
    std::atomic<long>& remaining = Remaining();
    long left = remaining.load(std::memory_order_relaxed);
    // A failed exchange reloads `left`, so threads racing here each take a different count.
    while (left > 0 && !remaining.compare_exchange_weak(left, left - 1)) {
    }
    // `left` is the count before the decrement: armed with 3, calls see 3, 2, 1, and the third
    // ends the process.
    if (left == 1) {
        EndProcessAsKilled();
    }
}

}  // namespace standin::repository

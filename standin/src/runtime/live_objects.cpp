/*
 * Defines the one atomic live-object counter, which starts at zero.
 */
#include "runtime/object.h"

namespace standin {

std::atomic<long>& LiveObjectCount::counter() noexcept {
    static std::atomic<long> count{0};
    return count;
}

}  // namespace standin

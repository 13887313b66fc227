// The byte size of the users array: exact while it fits, the size type's largest value (which
// no allocation meets) once it does not, never the low bits of the product.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <limits>

#include "platform/caller_memory.h"

namespace kelvo {
namespace {

constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kSlot = sizeof(void*);

TEST(PointerArrayBytes, IsExactWhileTheProductFitsAndSaturatesBeyond) {
    struct Case {
        std::size_t slots;
        std::size_t bytes;
    } cases[] = {
        {1, kSlot},
        {4, 4 * kSlot},
        {kLargest / kSlot, (kLargest / kSlot) * kSlot},
        {kLargest / kSlot + 1, kLargest},  // the low bits would be 0
        {kLargest / kSlot + 2, kLargest},  // the low bits would be one slot
        {kLargest, kLargest},
    };
    for (const Case& c : cases) EXPECT_EQ(PointerArrayBytes(c.slots), c.bytes) << c.slots;
}

TEST(AllocateForCaller, SaturatedSizeIsRefusedAndAnOrdinaryOneIsFreedWithFree) {
    EXPECT_EQ(AllocateForCaller(kLargest), nullptr);
    void* block = AllocateForCaller(PointerArrayBytes(4));
    ASSERT_NE(block, nullptr);
    std::free(block);
}

}  // namespace
}  // namespace kelvo

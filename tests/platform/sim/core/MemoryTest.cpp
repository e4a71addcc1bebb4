/*
 * Allocates and disposes of blocks and checks the simulator's bookkeeping: live blocks, allocation
 * attempts, a scripted failure and faults for bad disposals. Attempts are numbered from 1 and
 * include the failed ones, and aligned and plain allocations answer to the same script.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "core/Memory.h"
#include "qelsim/Memory.h"
#include "qelsim/Sim.h"

namespace {

TEST(Memory, BlocksAreZeroedAndCounted) {
    // Compared with a starting value, since blocks made elsewhere may still be alive.
    size_t before = qelsim::LiveAllocations();
    UniqueNvPtr<unsigned char> block(static_cast<unsigned char*>(NvNewPtr(64)));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block.get()[i], 0);
    EXPECT_EQ(qelsim::LiveAllocations(), before + 1);
    block.reset();
    EXPECT_EQ(qelsim::LiveAllocations(), before);
    EXPECT_EQ(qelsim::AllocationCount(), 1);
}

TEST(Memory, TheScriptedAllocationFailsAndOnlyThatOne) {
    qelsim::FailAllocationAt(2);
    void* first = NvNewPtr(8);
    void* second = NvNewPtr(8);
    void* third = NvNewPtr(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    NvDisposePtr(first);
    // This is the null from the failed allocation; disposing of it must leave no fault.
    NvDisposePtr(second);
    NvDisposePtr(third);
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Memory, AlignedBlocksAreAlignedZeroedAndScriptedLikeOthers) {
    qelsim::FailAllocationAt(2);
    // 5000 is not a multiple of 4096: the size need not be one.
    UniqueNvPtr<unsigned char> block(static_cast<unsigned char*>(NvNewAlignedPtr(5000, 4096)));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 4096, 0u);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(block.get()[i], 0);
    EXPECT_EQ(NvNewAlignedPtr(64, 4096), nullptr);  // the scripted failure
    EXPECT_EQ(NvNewAlignedPtr(64, 48), nullptr);    // not a power of two
    // One block, the scripted failure and the refused alignment of 48.
    EXPECT_EQ(qelsim::AllocationCount(), 3);
    block.reset();
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Memory, ZeroSizeGivesABlockAndNullDisposeIsHarmless) {
    void* block = NvNewPtr(0);
    EXPECT_NE(block, nullptr);
    NvDisposePtr(block);
    NvDisposePtr(nullptr);
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Memory, DisposingOfAForeignOrFreedBlockIsAFault) {
    int local = 0;
    NvDisposePtr(&local);
    void* block = NvNewPtr(4);
    NvDisposePtr(block);
    NvDisposePtr(block);
    // One fault for the stack address and one for the second disposal.
    EXPECT_EQ(qelsim::TakeFaults().size(), 2u);
}

}  // namespace

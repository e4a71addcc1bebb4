/*
 * Checks private heaps: block sizes, resizing, ownership, an upper bound and use from several
 * threads. The fixture opens a heap for each test and compares the count of open handles before
 * and after, so a test that creates another heap must destroy it.
 */
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Win.h"
#include "win/Heap.h"

namespace {

class PrivateHeap : public testing::Test {
protected:
    void SetUp() override {
        // Read before HeapCreate, so that TearDown expects the count from before the fixture's own
        // heap.
        m_open = qelsim::OpenHandleCount();
        m_heap = HeapCreate(0, 4096, 0);
        ASSERT_NE(m_heap, nullptr);
    }
    void TearDown() override {
        // A test that destroys the heap itself sets m_heap to null, or the second HeapDestroy here
        // would fail.
        if (m_heap != nullptr) {
            EXPECT_TRUE(HeapDestroy(m_heap));
        }
        EXPECT_EQ(qelsim::OpenHandleCount(), m_open);
    }

    size_t m_open = 0;
    HANDLE m_heap = nullptr;
};

TEST_F(PrivateHeap, AllocatesZeroedBlocksOnRequestAndFreesEachOnce) {
    auto* block = static_cast<uint8_t*>(HeapAlloc(m_heap, HEAP_ZERO_MEMORY, 100));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0);
    EXPECT_EQ(HeapSize(m_heap, 0, block), 100u);
    EXPECT_TRUE(HeapFree(m_heap, 0, block));
    EXPECT_FALSE(HeapFree(m_heap, 0, block)) << "already freed";
    EXPECT_EQ(HeapSize(m_heap, 0, block), static_cast<SIZE_T>(-1));
    EXPECT_TRUE(HeapFree(m_heap, 0, nullptr));
}

TEST_F(PrivateHeap, RefusesBlocksOfAnotherHeap) {
    HANDLE other = HeapCreate(0, 0, 0);
    void* block = HeapAlloc(other, 0, 16);
    EXPECT_FALSE(HeapFree(m_heap, 0, block));
    // A refused resize leaves the block with its owner, which can still free it.
    EXPECT_EQ(HeapReAlloc(m_heap, 0, block, 32), nullptr);
    EXPECT_TRUE(HeapFree(other, 0, block));
    EXPECT_TRUE(HeapDestroy(other));
}

TEST_F(PrivateHeap, InPlaceResizeKeepsTheAddressWithinTheCapacityOnly) {
    auto* block = static_cast<char*>(HeapAlloc(m_heap, 0, 100));
    std::memset(block, 'a', 100);
    // Shrinking keeps the original capacity of 100, so growing back from 50 to 100 works in place
    // while 200 does not fit.
    EXPECT_EQ(HeapReAlloc(m_heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 50), block);
    EXPECT_EQ(HeapSize(m_heap, 0, block), 50u);
    EXPECT_EQ(HeapReAlloc(m_heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 100), block);
    EXPECT_EQ(HeapReAlloc(m_heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 200), nullptr);
    EXPECT_EQ(HeapSize(m_heap, 0, block), 100u) << "a refused resize changes nothing";

    // Without the in-place flag the block may move, so the old pointer is not used again. The 100
    // old bytes are kept, and the zero flag clears just the added ones, 100 to 299.
    auto* moved = static_cast<char*>(HeapReAlloc(m_heap, HEAP_ZERO_MEMORY, block, 300));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(HeapSize(m_heap, 0, moved), 300u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i], 'a');
    for (int i = 100; i < 300; ++i) ASSERT_EQ(moved[i], 0);
    EXPECT_TRUE(HeapFree(m_heap, 0, moved));
}

TEST_F(PrivateHeap, AMaximumBoundsTheBytesInUse) {
    HANDLE bounded = HeapCreate(0, 0, 256);
    void* a = HeapAlloc(bounded, 0, 200);
    EXPECT_NE(a, nullptr);
    // 200 bytes in use plus 100 would pass the limit of 256. Once the 200 are freed, the same
    // request fits.
    EXPECT_EQ(HeapAlloc(bounded, 0, 100), nullptr);
    EXPECT_EQ(HeapReAlloc(bounded, 0, a, 300), nullptr);
    EXPECT_TRUE(HeapFree(bounded, 0, a));
    EXPECT_NE(HeapAlloc(bounded, 0, 100), nullptr) << "freed bytes count again";
    EXPECT_TRUE(HeapDestroy(bounded)) << "and frees what is left";
}

TEST_F(PrivateHeap, DestroyedHeapsAreGone) {
    // The block is left allocated on purpose: destroying a heap does not require its blocks to be
    // freed first.
    EXPECT_NE(HeapAlloc(m_heap, 0, 10), nullptr);
    EXPECT_TRUE(HeapDestroy(m_heap));
    EXPECT_FALSE(HeapDestroy(m_heap));
    EXPECT_EQ(HeapAlloc(m_heap, 0, 10), nullptr);
    m_heap = nullptr;
}

TEST_F(PrivateHeap, ServesSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i) {
                auto* block = static_cast<uint8_t*>(HeapAlloc(m_heap, 0, 64));
                // In a lambda, ASSERT returns from the lambda alone, so a failure ends this
                // thread's loop and the others go on.
                ASSERT_NE(block, nullptr);
                block[0] = static_cast<uint8_t>(t);
                ASSERT_TRUE(HeapFree(m_heap, 0, block));
            }
        });
    }
    for (auto& t : threads) t.join();
}

}  // namespace

/*
 * Checks tick arithmetic, critical sections, a pool of equal blocks, a counting heap and bounded
 * text formatting through their return codes and the memory they touch. The pool tests share a
 * fixture that starts with four blocks of 100 bytes, so addresses can be predicted from the first
 * one handed out. The heap tests share a fixture that compares the count of open handles before
 * and after a test, which turns a heap left open into a failure. The formatting cases run one
 * table through the narrow, wide and capped formatters.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Clock.h"
#include "qelsim/Win.h"

#include "tslib/TSUtil.h"

using namespace NS_ParseTS3;

namespace {

TEST(Ticks, ElapsedTimeSurvivesTheWrapOfTheTickCount) {
    // The difference is taken modulo 2^32: from 0xFFFFFFF0 it is 16 ticks to the wrap and 16 more
    // to 0x10, together 0x20.
    EXPECT_EQ(TicksElapsed(0xFFFFFFF0u, 0x10u), 0x20u);
    EXPECT_EQ(TicksElapsed(100, 350), 250u);
}

TEST(Ticks, SleepMovesTheTickCountOnByTheWholePause) {
    const uint32_t start = GetTicks();
    EXPECT_EQ(SleepMs(1500), S_OK);
    // Only a lower bound is checked, because the count may move on further between the two
    // readings.
    EXPECT_GE(TicksElapsed(start, GetTicks()), 1500u);
}

TEST(Locks, ANullLockIsRefusedAndALockSerialisesThreads) {
    EXPECT_EQ(InitLock(nullptr), E_POINTER);
    EXPECT_EQ(Lock(nullptr), E_POINTER);
    CRITICAL_SECTION lock;
    ASSERT_EQ(InitLock(&lock), S_OK);
    int counter = 0;
    std::vector<std::thread> threads;
    // The increment is a plain read and write of an int, so without the lock updates could get
    // lost and the sum would fall below 4 * 1000.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                Lock(&lock);
                ++counter;
                Unlock(&lock);
            }
        });
    }
    // The lock and the counter live on this stack frame, so the threads have to end before the
    // counter is read and the lock deleted.
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 4000);
    EXPECT_EQ(DeleteLock(&lock), S_OK);
}

class FourBlockPool : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pool.Init(4, 100), S_OK); }
    // Takes one block and checks its size. A failed call is reported but does not stop the test,
    // and the caller then gets the null that p started with.
    uint8_t* Alloc() {
        uint8_t* p = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(pool.Alloc(&p, &size), S_OK);
        EXPECT_EQ(size, 100u);
        return p;
    }
    BlockPool pool;
};

TEST_F(FourBlockPool, HandsOutBlocksInIndexOrderUntilNoneIsFree) {
    uint8_t* base = Alloc();
    EXPECT_EQ(Alloc(), base + 100);
    EXPECT_EQ(Alloc(), base + 200);
    EXPECT_EQ(Alloc(), base + 300);
    uint8_t* p = nullptr;
    uint32_t size = 0;
    // The blocks lie next to each other, so the fifth request finds the pool full and fails
    // instead of growing it.
    EXPECT_EQ(pool.Alloc(&p, &size), E_FAIL);
    std::memset(base, 0xAB, 400);  // every block is whole and writable

    EXPECT_EQ(pool.Free(base + 150, 100), E_INVALIDARG);  // not a block boundary
    EXPECT_EQ(pool.Free(base + 100, 99), E_INVALIDARG);   // not the block size
    EXPECT_EQ(pool.Free(base + 400, 100), E_INVALIDARG);  // behind the pool
    EXPECT_EQ(pool.Free(base + 100, 100), S_OK);
    // Block 1 is the only free one, so the pool must hand out that address again; this also shows
    // that the refused calls to Free released nothing.
    EXPECT_EQ(Alloc(), base + 100);
}

TEST_F(FourBlockPool, UsageMapShowsUsedBlocksCutToTheBuffer) {
    uint8_t* base = Alloc();
    Alloc();
    Alloc();
    // Blocks 0 to 2 are in use and 1 is given back, which leaves 0 and 2 used: "x.x.".
    ASSERT_EQ(pool.Free(base + 100, 100), S_OK);
    char text[8];
    EXPECT_EQ(pool.UsageMap(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "x.x.");
    // A buffer of 3 holds two blocks and the terminator. The cut is no error, so the result stays
    // S_OK.
    EXPECT_EQ(pool.UsageMap(text, 3), S_OK);
    EXPECT_STREQ(text, "x.");
    char16_t wide[8];
    // The size counts characters, not bytes; sizeof wide would be 16 here, twice the room there
    // is.
    EXPECT_EQ(pool.UsageMap(wide, 8), S_OK);
    EXPECT_EQ(std::u16string(wide), u"x.x.");
    EXPECT_EQ(pool.UsageMap(static_cast<char*>(nullptr), 8), E_INVALIDARG);
    EXPECT_EQ(pool.UsageMap(text, 0), E_INVALIDARG);
}

TEST(BlockPool, BeforeInitItAnswersNotInitializedAndAfterInitItRefusesASecond) {
    BlockPool pool;
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetBlockSize(), 0u);
    uint32_t count = 0, size = 0;
    EXPECT_EQ(pool.GetInfo(&count, &size), E_UNEXPECTED);
    uint8_t* p = nullptr;
    // Alloc answers E_FAIL here just as it does for a full pool, whereas GetInfo tells the missing
    // Init apart with E_UNEXPECTED.
    EXPECT_EQ(pool.Alloc(&p, &size), E_FAIL);
    char text[6];
    // Without Init the map is a message instead of block marks, cut by the same rule: five
    // characters and the terminator in a buffer of 6.
    EXPECT_EQ(pool.UsageMap(text, sizeof text), S_OK);
    EXPECT_STREQ(text, "not i");

    ASSERT_EQ(pool.Init(2, 16), S_OK);
    EXPECT_EQ(pool.Init(2, 16), E_UNEXPECTED);
    EXPECT_EQ(pool.GetInfo(&count, &size), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(pool.Release(), S_OK);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.Init(3, 8), S_OK);  // a released pool can start again
}

class Heap : public testing::Test {
protected:
    void SetUp() override { m_open = qelsim::OpenHandleCount(); }
    // Runs after the locals of the test body are gone, so the destructor of PrivateHeap has
    // already had its turn when the handles are counted.
    void TearDown() override { EXPECT_EQ(qelsim::OpenHandleCount(), m_open); }
    size_t m_open = 0;
};

TEST_F(Heap, CountsBlocksAndBytesAndClearsThemOnDestroy) {
    PrivateHeap heap;
    int32_t bytes = -1, blocks = -1;
    void* p = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(heap.Alloc(&p, &size), E_UNEXPECTED);  // no heap yet
    EXPECT_EQ(heap.GetStats(&bytes, &blocks), E_UNEXPECTED);
    EXPECT_EQ(heap.Destroy(), E_UNEXPECTED);

    ASSERT_EQ(heap.Create(4096, 256), S_OK);
    EXPECT_EQ(heap.Create(4096, 256), E_UNEXPECTED);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(heap.Alloc(&a, &size), S_OK);
    EXPECT_EQ(size, 256u);
    ASSERT_EQ(heap.Alloc(&b, &size), S_OK);
    std::memset(a, 1, 256);
    EXPECT_EQ(heap.GetStats(&bytes, &blocks), S_OK);
    EXPECT_EQ(bytes, 512);
    EXPECT_EQ(blocks, 2);

    // The caller passes the old size along with the new one, and the byte count follows the
    // difference: 512 - 156 = 356.
    EXPECT_EQ(heap.Resize(a, 256, 100), S_OK);  // shrinking stays in place
    EXPECT_EQ(heap.GetStats(&bytes, &blocks), S_OK);
    EXPECT_EQ(bytes, 356);
    EXPECT_EQ(heap.Resize(a, 100, 1 << 20), S_FALSE);  // cannot grow where it is

    // The refused growth left the block at 100 bytes, so that is the size to free it with: 356 -
    // 100 = 256.
    EXPECT_EQ(heap.Free(a, 100), S_OK);
    EXPECT_EQ(heap.Free(a, 100), E_INVALIDARG);  // already freed
    // The refused second Free must not be counted, or the totals would drop to 156 bytes and no
    // blocks.
    EXPECT_EQ(heap.GetStats(&bytes, &blocks), S_OK);
    EXPECT_EQ(bytes, 256);
    EXPECT_EQ(blocks, 1);

    EXPECT_EQ(heap.Destroy(), S_OK);  // b goes with the heap
    EXPECT_EQ(heap.GetStats(&bytes, &blocks), E_UNEXPECTED);
}

TEST_F(Heap, SeveralThreadsAllocateAndFreeWithExactCounts) {
    PrivateHeap heap;
    ASSERT_EQ(heap.Create(0, 64), S_OK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                void* p = nullptr;
                uint32_t size = 0;
                ASSERT_EQ(heap.Alloc(&p, &size), S_OK);
                // Odd rounds free their block and even ones keep it, so 100 of 200 stay per
                // thread, 400 in all. The kept pointers are dropped here; those blocks go with the
                // heap.
                if (i % 2) {
                    ASSERT_EQ(heap.Free(p, size), S_OK);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    int32_t bytes = 0, blocks = 0;
    ASSERT_EQ(heap.GetStats(&bytes, &blocks), S_OK);
    EXPECT_EQ(blocks, 400);
    EXPECT_EQ(bytes, 400 * 64);
}

// The body never calls Destroy; the check that the heap handle is closed is the one in TearDown.
TEST_F(Heap, TheObjectReleasesItsHeapWhenItGoes) {
    {
        PrivateHeap heap;
        ASSERT_EQ(heap.Create(0, 8), S_OK);
    }
}

// One row of the table: the buffer size in characters, the text expected in it and the value the
// formatter returns.
struct FormatCase {
    const char* name;
    uint32_t count;
    const char* expected;
    int32_t result;
};

class Formatting : public testing::TestWithParam<FormatCase> {};

// The formatter's count in every case, and a terminated text cut to count - 1.
TEST_P(Formatting, CutsToTheBufferAndAlwaysTerminates) {
    const FormatCase& c = GetParam();
    const char* text = "abcdefghijklmnopqrst";  // 20 characters
    // The extra character at index count is a guard that the formatter is not told about.
    std::vector<char> narrow(c.count + 1, '#');
    EXPECT_EQ(FormatA(narrow.data(), c.count, "%s", text), c.result);
    EXPECT_STREQ(narrow.data(), c.expected);
    EXPECT_EQ(narrow[c.count], '#');  // nothing written behind the buffer
    std::vector<char16_t> wide(c.count + 1, u'#');
    EXPECT_EQ(FormatW(wide.data(), c.count, "%s", text), c.result);
    EXPECT_EQ(std::u16string(wide.data()),
              std::u16string(c.expected, c.expected + strlen(c.expected)));
    EXPECT_EQ(wide[c.count], u'#');
    // The formatters return 20 for 20 characters in a buffer of 20, although the terminator costs
    // the last one. FormatWCapped reports that case as -1, so with it a result other than -1 means
    // the text is whole.
    const int32_t capped = c.result == int32_t(c.count) ? -1 : c.result;
    EXPECT_EQ(FormatWCapped(wide.data(), c.count, "%s", text), capped);
}

INSTANTIATE_TEST_SUITE_P(Texts, Formatting,
                         testing::Values(FormatCase{"Roomy", 32, "abcdefghijklmnopqrst", 20},
                                         FormatCase{"Exact", 20, "abcdefghijklmnopqrs", 20},
                                         FormatCase{"Cut", 10, "abcdefghi", -1},
                                         FormatCase{"OneCharacter", 1, "", -1}),
                         [](const testing::TestParamInfo<FormatCase>& i) { return i.param.name; });

// With a count of 0 there is no room even for the terminator, so the one character passed in must
// keep its '#'.
TEST(Formatting, ABufferOfNoCharactersIsNotWritten) {
    char c = '#';
    EXPECT_EQ(FormatA(&c, 0, "x"), -1);
    EXPECT_EQ(c, '#');
    char16_t w = u'#';
    EXPECT_EQ(FormatW(&w, 0, "x"), -1);
    EXPECT_EQ(w, u'#');
}

TEST(Formatting, WideTextsAreWidenedFromUtf8) {
    char16_t wide[16];
    // The result counts UTF-16 units: the two bytes C3 A9 become one character, so the four
    // formatted bytes give 3.
    EXPECT_EQ(FormatW(wide, 16, "%u\xC3\xA9%s", 7u, "z"), 3);
    EXPECT_EQ(std::u16string(wide), u"7\u00E9z");
}

}  // namespace

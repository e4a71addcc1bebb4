/*
 * Checks the pools of reusable MEMBUF records that the RYD export hands out and takes back.
 * AcquireBuffer gives a record from one pool, making or enlarging it when needed, and
 * ReleaseBuffer returns it to that pool; a pool has at most 220. The counts Created and InUse show
 * whether a record was new or reused, and HasRoom and AudioPoolsFull are derived from the buffers
 * in use. The last test acquires on one thread and releases on another.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/Memory.h"

#include "ImportExport/RydExport/RydBufferManager.h"

namespace {

// A refused request is a non-fatal failure here, and the null record goes back to the test.
MEMBUF* Take(RydBufferManager& m, uint32_t size, int32_t pool) {
    MEMBUF* record = nullptr;
    EXPECT_EQ(m.AcquireBuffer(size, &record, pool), kRydBufferOK);
    return record;
}

TEST(RydBufferManager, AReleasedBufferIsReusedWithItsDataAndAClearedRecord) {
    RydBufferManager m;
    MEMBUF* a = Take(m, 100, kRydVideoPool);
    ASSERT_NE(a->data, nullptr);
    EXPECT_EQ(a->capacity, 100u);
    uint8_t* data = a->data;
    // Leaves traces in the record so that the checks after the second acquisition can tell a
    // cleared record from an untouched one.
    a->length = 50;
    a->flags = 0x409;
    a->pictureByte = 3;
    a->mapperValue1 = 9;
    ASSERT_EQ(m.ReleaseBuffer(a), kRydBufferOK);

    MEMBUF* again = Take(m, 60, kRydVideoPool);  // smaller: the block is kept
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->data, data);
    EXPECT_EQ(again->capacity, 100u);
    EXPECT_EQ(again->length, 0u);
    EXPECT_EQ(again->flags, 0u);
    EXPECT_EQ(again->pictureByte, 0);
    EXPECT_EQ(again->mapperValue1, 0u);
    EXPECT_EQ(m.Created(kRydVideoPool), 1);
    ASSERT_EQ(m.ReleaseBuffer(again), kRydBufferOK);

    // 500 bytes don't fit the kept block of 100, so the data is replaced while the record stays
    // the same. Created counts records and therefore remains 1.
    MEMBUF* grown = Take(m, 500, kRydVideoPool);  // larger: a new block
    EXPECT_EQ(grown, a);
    EXPECT_EQ(grown->capacity, 500u);
    std::memset(grown->data, 0xAB, 500);  // ASan: the whole block is there
    EXPECT_EQ(m.Created(kRydVideoPool), 1);
}

TEST(RydBufferManager, PoolsDoNotShareBuffers) {
    RydBufferManager m;
    MEMBUF* video = Take(m, 10, kRydVideoPool);
    ASSERT_EQ(m.ReleaseBuffer(video), kRydBufferOK);
    // The released video record is free at this moment, yet the ANC pool must make its own.
    MEMBUF* anc = Take(m, 10, kRydAncPool);
    EXPECT_NE(anc, video);
    EXPECT_EQ(m.Created(kRydVideoPool), 1);
    EXPECT_EQ(m.Created(kRydAncPool), 1);
}

TEST(RydBufferManager, APoolHoldsAtMost220BuffersInUse) {
    RydBufferManager m;
    std::vector<MEMBUF*> taken;
    for (int i = 0; i < 220; ++i) taken.push_back(Take(m, 8, kRydAncPool));
    MEMBUF* none = nullptr;
    EXPECT_EQ(m.AcquireBuffer(8, &none, kRydAncPool), kRydBufferPoolExhausted);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m.InUse(kRydAncPool), 220);
    // Other pools are not affected; a freed buffer can be had again.
    Take(m, 8, kRydVideoPool);
    ASSERT_EQ(m.ReleaseBuffer(taken[17]), kRydBufferOK);
    // With 219 records still out, the one just released is the only one the pool can give, so the
    // pointer must match and Created must not grow.
    EXPECT_EQ(Take(m, 8, kRydAncPool), taken[17]);
    EXPECT_EQ(m.Created(kRydAncPool), 220);
}

TEST(RydBufferManager, ReleasingARecordThatIsNotOutAnswersUnknown) {
    RydBufferManager m;
    // A record the manager never handed out, a null pointer and a record already returned all get
    // the same answer, and none of them changes the count in use.
    MEMBUF stranger;
    EXPECT_EQ(m.ReleaseBuffer(&stranger), kRydBufferUnknown);
    EXPECT_EQ(m.ReleaseBuffer(nullptr), kRydBufferUnknown);
    MEMBUF* a = Take(m, 8, kRydVideoPool);
    ASSERT_EQ(m.ReleaseBuffer(a), kRydBufferOK);
    EXPECT_EQ(m.ReleaseBuffer(a), kRydBufferUnknown);  // twice does not count twice
    EXPECT_EQ(m.InUse(kRydVideoPool), 0);
}

TEST(RydBufferManager, AnUnknownPoolHasNoBuffers) {
    RydBufferManager m;
    MEMBUF* none = nullptr;
    EXPECT_EQ(m.AcquireBuffer(8, &none, 11), kRydBufferPoolExhausted);
    EXPECT_EQ(m.AcquireBuffer(8, &none, -1), kRydBufferPoolExhausted);
    // Even a request for zero buffers finds no room in a pool that doesn't exist.
    EXPECT_FALSE(m.HasRoom(11, 0));
}

TEST(RydBufferManager, HasRoomCountsTheBuffersInUse) {
    RydBufferManager m;
    for (int i = 0; i < 199; ++i) Take(m, 1, kRydVideoPool);
    EXPECT_TRUE(m.HasRoom(kRydVideoPool, 20));  // 199 + 20 < 220
    Take(m, 1, kRydVideoPool);
    // The comparison is strict: 200 + 20 = 220 is refused although the buffers would just fit,
    // while 200 + 19 = 219 passes.
    EXPECT_FALSE(m.HasRoom(kRydVideoPool, 20));
    EXPECT_TRUE(m.HasRoom(kRydVideoPool, 19));
}

TEST(RydBufferManager, AudioPoolsAreFullWhenEveryActivePoolHasTheCountInUse) {
    RydBufferManager m;
    EXPECT_FALSE(m.AudioPoolsFull(0));  // no audio pool has made a buffer
    std::vector<MEMBUF*> pair1;
    for (int i = 0; i < 2; ++i) pair1.push_back(Take(m, 1, kRydFirstAudioPool));
    // Only pools that have ever made a buffer are looked at, so one pool with 2 in use is enough
    // for a count of 2. The second pool becomes active with its first buffer, and the answer falls
    // back to false until it has 2 as well.
    EXPECT_TRUE(m.AudioPoolsFull(2));
    EXPECT_FALSE(m.AudioPoolsFull(3));
    MEMBUF* pair2 = Take(m, 1, kRydFirstAudioPool + 1);
    EXPECT_FALSE(m.AudioPoolsFull(2));
    Take(m, 1, kRydFirstAudioPool + 1);
    EXPECT_TRUE(m.AudioPoolsFull(2));
    // A pool that has made buffers stays active with none in use.
    ASSERT_EQ(m.ReleaseBuffer(pair2), kRydBufferOK);
    EXPECT_FALSE(m.AudioPoolsFull(2));
    // Pool 1 has 2 in use and pool 2 has 1: the count is a minimum for each active pool, not an
    // exact number.
    EXPECT_TRUE(m.AudioPoolsFull(1));
}

TEST(RydBufferManager, AShortageOfMemoryRaisesAndKeepsTheBuffer) {
    RydBufferManager m;
    MEMBUF* a = Take(m, 16, kRydVideoPool);
    uint8_t* data = a->data;
    ASSERT_EQ(m.ReleaseBuffer(a), kRydBufferOK);
    // Arms the very next allocation. The released block holds 16 bytes, so the request for 1000
    // has to allocate and fails there.
    qelsim::FailAllocationAt(qelsim::AllocationCount() + 1);
    MEMBUF* none = nullptr;
    try {
        m.AcquireBuffer(1000, &none, kRydVideoPool);
        FAIL() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_MEM_ALLOC_FAILED");
    }
    EXPECT_EQ(m.InUse(kRydVideoPool), 0);
    // The old block must still belong to the record after the failure, so it can't be given up
    // before the larger one has been obtained. The failed request also left nothing counted as in
    // use.
    MEMBUF* again = Take(m, 16, kRydVideoPool);
    EXPECT_EQ(again->data, data);
    EXPECT_EQ(again->capacity, 16u);
}

TEST(RydBufferManager, CallbacksOnOtherThreadsAndAcquisitionsMeetUnderTheMutex) {
    RydBufferManager m;
    constexpr int kRounds = 2000;
    std::vector<MEMBUF*> handedOver;
    std::mutex queueMutex;
    std::atomic<bool> done{false};
    // Stands for the file manager's thread that gives buffers back.
    std::thread returner([&] {
        for (;;) {
            MEMBUF* record = nullptr;
            {
                // The queue's lock ends with this scope, before ReleaseBuffer. Releases and
                // acquisitions thus overlap freely and depend on the manager's own mutex.
                std::lock_guard lock(queueMutex);
                if (!handedOver.empty()) {
                    record = handedOver.back();
                    handedOver.pop_back();
                }
            }
            if (record != nullptr) {
                record->data[0] = 1;  // the file manager reads the buffer until it returns it
                EXPECT_EQ(m.ReleaseBuffer(record), kRydBufferOK);
            } else if (done.load()) {
                return;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        MEMBUF* record = nullptr;
        // Sizes run from 1 to 64 and the pools take turns, so reuse and enlargement both occur. A
        // full pool isn't an error here; the loop waits for the other thread to give something
        // back.
        while (m.AcquireBuffer(uint32_t(1 + i % 64), &record, i % kRydPoolCount) != kRydBufferOK) {
            std::this_thread::yield();
        }
        // Both threads write the first byte while they hold a record. A buffer given to two
        // holders at once would mean two unsynchronized writes to it, which a thread checker
        // reports.
        record->data[0] = 0;
        std::lock_guard lock(queueMutex);
        handedOver.push_back(record);
    }
    done.store(true);
    returner.join();
    for (int32_t pool = 0; pool < kRydPoolCount; ++pool) EXPECT_EQ(m.InUse(pool), 0);
}

}  // namespace

/*
 * Checks mutual exclusion and counting with real threads. Plain counters raised under a tenure
 * show lost updates as a low total, while a probe from a second thread tells whether a lock is
 * held. Misuse of a Mutex does not throw here; it leaves a fault that the tests collect with
 * TakeFaults.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Sim.h"
#include "threads/Mutex.h"
#include "threads/ThreadSafeLong.h"

namespace {

// The probe needs its own thread, since a recursive lock grants TryLock to the thread that already
// holds it. The join comes before the read of locked, so a plain bool is enough.
bool tryFromOtherThread(Threads::Lockable& lock) {
    bool locked = false;
    std::thread([&] {
        locked = lock.TryLock();
        if (locked) lock.Unlock();
    }).join();
    return locked;
}

// Four threads add 5000 each, so the callers expect 20000; two overlapping increments would lose
// one and lower the total.
template <class Lock>
int32_t countUnderTenure(Lock& lock) {
    int32_t counter = 0;  // plain on purpose: only the lock guards it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                Threads::MutexTenure tenure(lock);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    return counter;
}

TEST(Mutex, TenureExcludesOtherThreads) {
    Threads::Mutex mutex("RydBufferManagerMutex", 1);
    EXPECT_EQ(mutex.GetName(), "RydBufferManagerMutex");
    EXPECT_EQ(countUnderTenure(mutex), 20000);
}

TEST(TSLockMechanism, TenureExcludesOtherThreads) {
    Threads::TSLockMechanism lock;
    EXPECT_EQ(countUnderTenure(lock), 20000);
}

TEST(Mutex, TenureHoldsTheLockForItsScopeOnly) {
    Threads::TSLockMechanism lock;
    {
        Threads::MutexTenure tenure(lock);
        EXPECT_FALSE(tryFromOtherThread(lock));
    }
    EXPECT_TRUE(tryFromOtherThread(lock));
}

TEST(Mutex, RecursiveOneIsFreeOnceUnlockedAsOftenAsLocked) {
    Threads::Mutex mutex("m", 1);
    mutex.Lock();
    // The owner now holds it twice. The first Unlock leaves one hold, so the other thread is still
    // refused until the second.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    EXPECT_FALSE(tryFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(tryFromOtherThread(mutex));
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Mutex, RelockingANonRecursiveOneIsAFault) {
    Threads::Mutex mutex("plain", 0);
    mutex.Lock();
    EXPECT_FALSE(mutex.TryLock());
    // Relocking returns to the caller instead of blocking forever. The refused TryLock is an
    // ordinary answer: the whole sequence leaves one fault, and the mutex ends up free.
    mutex.Lock();
    mutex.Unlock();
    mutex.Unlock();
    const auto faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("\"plain\""), std::string::npos);
    EXPECT_TRUE(tryFromOtherThread(mutex));
}

TEST(Mutex, UnlockByAThreadThatDoesNotHoldItIsAFaultAndChangesNothing) {
    Threads::Mutex mutex("held", 1);
    mutex.Lock();
    std::thread([&] { mutex.Unlock(); }).join();
    EXPECT_EQ(qelsim::TakeFaults().size(), 1u);
    EXPECT_FALSE(tryFromOtherThread(mutex));
    mutex.Unlock();
}

TEST(ThreadSafeLong, CountsWithoutALockAcrossThreads) {
    Threads::ThreadSafeLong count;
    EXPECT_EQ(count.Get(), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) count.Increment();
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(count.Get(), 20000);
    // Increment and Decrement return the value after the change, which is why 20000 becomes 20001
    // and then 20000 again.
    EXPECT_EQ(count.Increment(), 20001);
    EXPECT_EQ(count.Decrement(), 20000);
    count.Set(-3);
    EXPECT_EQ(count.Decrement(), -4);
}

}  // namespace

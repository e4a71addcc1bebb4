/*
 * Checks waiting and counting on a semaphore against two clocks: the simulated one behind TimeAPI
 * and the real steady_clock. A wait that times out moves the simulated clock by its full length,
 * while the sleep scale decides how much real time it takes. Timed-out pauses are also recorded in
 * microseconds, and the exact comparisons need that record to be empty when a test starts.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "qelsim/Clock.h"
#include "threads/Sema.h"
#include "threads/TimeAPI.h"
#include "win/Time.h"

namespace {

TEST(Sema, TimedDecrementOfAFreshSemaphoreIsAPauseOnTheFastClock) {
    const int64_t before = Threads::TimeAPI::Now();
    const auto realBefore = std::chrono::steady_clock::now();
    // The semaphore starts at count 0 and no other thread can reach this temporary, so the wait
    // can end only by timing out.
    EXPECT_FALSE(Threads::Sema(nullptr, 1).Decrement("Sleeping", -2000000));
    EXPECT_GE(Threads::TimeAPI::Now() - before, 2000000) << "the clock saw two seconds";
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(1000));
    EXPECT_EQ(qelsim::RecordedSemaPauses(), (std::vector<int64_t>{2000000}));
}

TEST(Sema, ScaledPauseLastsItsShare) {
    qelsim::SetSleepScale(0.002);
    const int64_t before = Threads::TimeAPI::Now();
    const auto realBefore = std::chrono::steady_clock::now();
    EXPECT_FALSE(Threads::Sema(nullptr, 1).Decrement("Sleeping", -2000000));
    // Two seconds times 0.002 is 4 ms of real time, yet the simulated clock still moves by the
    // whole 2000000 microseconds.
    EXPECT_GE(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(4));
    EXPECT_GE(Threads::TimeAPI::Now() - before, 2000000);
}

TEST(Sema, TimeOutsAreMicrosecondsWhenNegativeAndMillisecondsWhenPositive) {
    Threads::Sema sema;
    EXPECT_FALSE(sema.Decrement("us", -1500));
    EXPECT_FALSE(sema.Decrement("ms", 3));
    EXPECT_FALSE(sema.Decrement("no wait", 0));
    // The positive 3 is milliseconds and is recorded as 3000; the zero timeout returns at once and
    // adds no entry.
    EXPECT_EQ(qelsim::RecordedSemaPauses(), (std::vector<int64_t>{1500, 3000}));
    EXPECT_EQ(qelsim::SemaPauseCount(), 2u);
}

TEST(Sema, CountsUpToItsMaximum) {
    Threads::Sema sema("two", 2);
    EXPECT_EQ(sema.GetName(), "two");
    EXPECT_EQ(sema.GetCount(), 0);
    EXPECT_TRUE(sema.Increment());
    EXPECT_TRUE(sema.Increment());
    EXPECT_FALSE(sema.Increment());
    EXPECT_TRUE(sema.Decrement("take", 0));
    EXPECT_TRUE(sema.Decrement("take", Threads::kWaitForever));
    EXPECT_FALSE(sema.Decrement("empty", 0));
}

TEST(Sema, IncrementWakesAThreadWaitingWithoutLimit) {
    Threads::Sema sema;
    bool taken = false;
    std::thread waiter([&] { taken = sema.Decrement("wait", Threads::kWaitForever); });
    // The order of the two threads does not matter: an increment that comes first stays in the
    // count for the waiter to take.
    EXPECT_TRUE(sema.Increment());
    waiter.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(sema.GetCount(), 0);
}

TEST(Sema, IncrementEndsARealTimedWaitEarly) {
    // Full scale makes the wait last in real time, so there is something for the increment to cut
    // short.
    qelsim::SetSleepScale(1.0);
    Threads::Sema sema;
    bool taken = false;
    // Would last 20 real seconds if the increment were lost.
    std::thread waiter([&] { taken = sema.Decrement("wait", -20000000); });
    EXPECT_TRUE(sema.Increment());
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(TimeAPI, RunsOnTheClockOfGetTickCount) {
    const int64_t before = Threads::TimeAPI::Now();
    const DWORD ticksBefore = GetTickCount();
    qelsim::AdvanceClock(1500);
    EXPECT_GE(Threads::TimeAPI::Now() - before, 1500000);
    // The 1000 microseconds of slack cover the part lost when time is cut to whole milliseconds:
    // 1234567 becomes 1234000.
    EXPECT_GE(Threads::TimeAPI::NowMilliseconds() * 1000, Threads::TimeAPI::Now() - 1000);
    // Unsigned subtraction gives the right difference even if the tick count wraps between the two
    // reads.
    EXPECT_GE(GetTickCount() - ticksBefore, 1500u);
}

}  // namespace

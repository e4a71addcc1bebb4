/*
 * Exercises critical sections, events, handles and threads through their Win32 calls, judging them
 * by return values, wait results and the faults collected by the simulation. Tests that need a
 * second thread start one and use waits, joins or polling to fix the order of events before they
 * assert. Timed waits run against a simulated clock whose sleep scale decides how much real time a
 * wait costs, so several tests compare the tick count with the steady clock. Event handles and
 * blocked waiters are mostly held by small owning types, so a failed assertion still releases
 * them.
 */
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Clock.h"
#include "qelsim/Sim.h"
#include "qelsim/Win.h"
#include "win/Heap.h"
#include "win/Sync.h"
#include "win/Time.h"

#include "support/Eventually.h"

namespace {

using qeltest::Eventually;

// An event handle closed at the end of the test.
struct EventHandle {
    HANDLE h;
    EventHandle(bool manualReset, bool signalled)
        : h(CreateEvent(nullptr, manualReset, signalled, nullptr)) {}
    ~EventHandle() { CloseHandle(h); }
};

// Four threads add 5000 each, so only a total of exactly 20000 shows that no increment was lost to
// an overlap.
TEST(CriticalSection, ExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    int32_t counter = 0;  // plain on purpose: only the section guards it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                EnterCriticalSection(&section);
                ++counter;
                LeaveCriticalSection(&section);
            }
        });
    }
    // The joins must come before the delete, or a thread could still enter a deleted section. They
    // also make the plain counter readable from this thread.
    for (auto& t : threads) t.join();
    DeleteCriticalSection(&section);
    EXPECT_EQ(counter, 20000);
}

TEST(CriticalSection, IsRecursiveForItsHolderAndRefusesTryEnterFromOthers) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    // The holder's own attempt would succeed by recursion, so the question has to be asked from a
    // separate thread. The join makes the result ready before it is returned.
    auto tryFromOtherThread = [&] {
        BOOL entered = FALSE;
        std::thread([&] {
            entered = TryEnterCriticalSection(&section);
            // A successful attempt is undone on the thread that made it, since that thread owns
            // the section.
            if (entered) LeaveCriticalSection(&section);
        }).join();
        return entered;
    };
    EXPECT_FALSE(tryFromOtherThread());
    LeaveCriticalSection(&section);
    // Two enters need two leaves: after the first leave the count is still one and others stay
    // locked out.
    EXPECT_FALSE(tryFromOtherThread());
    LeaveCriticalSection(&section);
    EXPECT_TRUE(tryFromOtherThread());
    DeleteCriticalSection(&section);
}

// The enter comes before the initialisation and the leave after the deletion. Each records one
// fault, in call order, and the valid pair between them records none.
TEST(CriticalSection, UseWithoutInitialisationIsAFault) {
    CRITICAL_SECTION section;
    EnterCriticalSection(&section);
    InitializeCriticalSection(&section);
    DeleteCriticalSection(&section);
    LeaveCriticalSection(&section);
    const auto faults = qelsim::TakeFaults();
    // An ASSERT rather than an EXPECT, because the next lines index both entries.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_NE(faults[0].find("EnterCriticalSection"), std::string::npos);
    EXPECT_NE(faults[1].find("LeaveCriticalSection"), std::string::npos);
}

struct ResetCase {
    const char* name;
    bool manualReset;
    DWORD secondWait;  // after one wait took the signal
};

// Makes googletest print the case's name instead of its raw bytes.
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

class EventReset : public testing::TestWithParam<ResetCase> {};

TEST_P(EventReset, AutoResetEventsAreTakenByOneWaitManualOnesStaySignalled) {
    EventHandle event(GetParam().manualReset, false);
    ASSERT_NE(event.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(event.h));
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_OBJECT_0);
    // Only here do the two kinds differ. The wait before it took an auto-reset signal, giving
    // WAIT_TIMEOUT now, while a manual-reset event still answers WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(event.h, 0), GetParam().secondWait);
    // For the auto-reset case the event is already clear, so this also checks that resetting a
    // clear event succeeds.
    EXPECT_TRUE(ResetEvent(event.h));
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EventReset,
                         testing::Values(ResetCase{"Auto", false, WAIT_TIMEOUT},
                                         ResetCase{"Manual", true, WAIT_OBJECT_0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Event, CreatedSignalledIsTakenAtOnce) {
    EventHandle event(false, true);
    // The unlimited wait returns only if the initial state was kept. The zero wait after it shows
    // that the signal was used up.
    EXPECT_EQ(WaitForSingleObject(event.h, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT);
}

// Threads blocked on an event without limit, counting their wake-ups.
class Waiters {
public:
    // The threads start in the constructor body, when every member is already initialised, and
    // they keep a pointer to this object, so it must stay where it is until they are joined.
    Waiters(HANDLE event, int32_t count) : m_event(event) {
        for (int32_t i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                EXPECT_EQ(WaitForSingleObject(m_event, INFINITE), WAIT_OBJECT_0);
                ++m_woken;
            });
        }
    }

    // A failed test leaves none blocked.
    ~Waiters() {
        // Sets are repeated because one set of an auto-reset event frees a single thread, and sets
        // made while it is still signalled merge into one. The loop ends when every thread has
        // counted itself.
        while (Woken() < static_cast<int32_t>(m_threads.size())) {
            SetEvent(m_event);
            std::this_thread::yield();
        }
        // The threads touch m_woken through this object, so they must end before its members are
        // destroyed.
        for (auto& t : m_threads) t.join();
    }

    int32_t Woken() const { return m_woken.load(); }

private:
    HANDLE m_event;
    std::atomic<int32_t> m_woken{0};
    std::vector<std::thread> m_threads;
};

TEST(Event, EachSetOfAnAutoResetEventWakesOneBlockedWaiter) {
    EventHandle event(false, false);
    // Declared after the event and so destroyed before it: the threads are joined while the handle
    // is still open.
    Waiters waiters(event.h, 3);
    for (int32_t i = 1; i <= 3; ++i) {
        SetEvent(event.h);
        // The next set must wait until this one was taken. Two sets in a row on a signalled
        // auto-reset event would count as one and leave a waiter blocked.
        ASSERT_TRUE(Eventually([&] { return waiters.Woken() == i; })) << "set " << i;
    }
    EXPECT_EQ(WaitForSingleObject(event.h, 0), WAIT_TIMEOUT) << "every set was taken once";
}

TEST(Event, OneSetOfAManualResetEventWakesEveryWaiter) {
    EventHandle event(true, false);
    Waiters waiters(event.h, 3);
    SetEvent(event.h);
    EXPECT_TRUE(Eventually([&] { return waiters.Woken() == 3; }));
}

TEST(Event, TimedWaitRunsOnTheFastClock) {
    EventHandle event(false, false);
    const DWORD before = GetTickCount();
    const auto realBefore = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event.h, 5000), WAIT_TIMEOUT);
    // The unsigned difference stays right even if the tick count wraps during the wait.
    EXPECT_GE(GetTickCount() - before, 5000u) << "the clock saw the whole time-out";
    EXPECT_LT(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(2500));
}

TEST(Event, ScaledTimedWaitLastsItsShareAndTheClockSeesItAll) {
    // At this scale a wait of 300 ms lasts 300 * 0.01 = 3 ms of real time, while the tick count
    // must still move by the full 300.
    qelsim::SetSleepScale(0.01);
    EventHandle event(false, false);
    const DWORD before = GetTickCount();
    const auto realBefore = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event.h, 300), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - realBefore, std::chrono::milliseconds(3));
    EXPECT_GE(GetTickCount() - before, 300u);
}

TEST(Event, ScaledTimedWaitEndsWhenSignalled) {
    qelsim::SetSleepScale(1.0);
    EventHandle event(false, false);
    // The set may come before or after the wait begins. Both orders work, because the event stays
    // signalled until a wait takes it.
    std::thread setter([&] { SetEvent(event.h); });
    // Would last 20 real seconds if the set were lost.
    EXPECT_EQ(WaitForSingleObject(event.h, 20000), WAIT_OBJECT_0);
    setter.join();
}

TEST(Handles, UnknownClosedOrForeignHandlesAreRefused) {
    // Counts are compared with this starting value, so handles opened elsewhere do not matter.
    const size_t open = qelsim::OpenHandleCount();
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE heap = HeapCreate(0, 0, 0);
    EXPECT_EQ(qelsim::OpenHandleCount(), open + 2);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(ResetEvent(event));
    // Even an unlimited wait must fail at once here; treating the closed handle as an unsignalled
    // event would hang the test.
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x13}), 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(heap)) << "a heap is no event";
    EXPECT_FALSE(CloseHandle(heap)) << "heaps are destroyed, not closed";
    EXPECT_EQ(WaitForSingleObject(heap, 0), WAIT_FAILED);
    // Succeeds only if the refused calls above left the heap intact, and brings the count back to
    // its start.
    EXPECT_TRUE(HeapDestroy(heap));
    EXPECT_EQ(qelsim::OpenHandleCount(), open);
}

// Shared between a test and its thread. A null go lets the routine run at once, otherwise it
// blocks until the event is set. The object must outlive the thread.
struct Work {
    HANDLE go;
    std::atomic<int32_t> runs{0};
};

uint32_t doWork(void* argument) {
    auto* work = static_cast<Work*>(argument);
    if (work->go != nullptr) WaitForSingleObject(work->go, INFINITE);
    ++work->runs;
    // Becomes the exit code that GetExitCodeThread reports.
    return 42;
}

TEST(Thread, RunsTheRoutineWithItsArgumentAndAWaitJoinsIt) {
    Work work{nullptr};
    uint32_t id = 0;
    // _beginthreadex returns the handle as an integer, with 0 for failure, hence the cast and the
    // null check.
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, doWork, &work, 0, &id));
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(work.runs.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, ARunningThreadIsNotSignalled) {
    // Manual reset keeps the signal up, so the worker gets through whether it reaches its wait
    // before or after the set.
    EventHandle go(true, false);
    Work work{go.h};
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, doWork, &work, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // The worker cannot pass its wait on go yet, so neither a poll nor a timed wait may find the
    // thread ended.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(go.h);
    // Joins the thread before work and go leave scope, as the routine uses both.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(work.runs.load(), 1);
}

TEST(Thread, ClosingTheHandleOfARunningThreadLetsItFinish) {
    EventHandle go(true, false);
    EventHandle done(true, false);
    // The routine takes a single pointer, so both handles travel in one struct.
    struct Pair {
        HANDLE go, done;
    } pair{go.h, done.h};
    auto routine = [](void* argument) -> uint32_t {
        auto* p = static_cast<Pair*>(argument);
        WaitForSingleObject(p->go, INFINITE);
        SetEvent(p->done);
        return 0;
    };
    auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, &pair, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // The thread is still held back by go, so the handle is certain to be closed before the
    // routine has finished.
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(go.h);
    // Only the routine sets done, so this wait returns only if the thread outlived its handle.
    EXPECT_EQ(WaitForSingleObject(done.h, INFINITE), WAIT_OBJECT_0);
}

TEST(Thread, UnsupportedStartsAreRefused) {
    // With a null go, a thread started in spite of the refusal would count a run, which the last
    // check looks for.
    Work work{nullptr};
    EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, &work, 0, nullptr), 0u);
    constexpr uint32_t kCreateSuspended = 4;
    EXPECT_EQ(_beginthreadex(nullptr, 0, doWork, &work, kCreateSuspended, nullptr), 0u);
    EXPECT_EQ(work.runs.load(), 0);
}

TEST(Thread, AnExceptionEscapingTheRoutineIsAFaultNotACrash) {
    auto routine = [](void*) -> uint32_t { throw std::runtime_error("escaped"); };
    auto thread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, nullptr, 0, nullptr));
    ASSERT_NE(thread, nullptr);
    // The thread must still end and signal its handle after the exception; the fault is read only
    // after that.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(qelsim::TakeFaults().size(), 1u);
}

}  // namespace

/*
 * Runs small counting tasks through the executor of a play context in Inline, Pumped and Threads
 * mode. Whether a task runs, raises or is still queued at Stop, it gets completed, and that is
 * where it gives up its reference. The counters that tasks write to belong to the test and are
 * declared before the Play, so they outlive the context that may still complete tasks.
 */
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/DeferredTask.h"
#include "engine/APlayContext.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/DeferredTasks.h"

namespace {

// Records what ran; Execute raises when asked to.
struct Log {
    // Atomic because worker threads count here in Threads mode.
    std::atomic<int> executed{0}, completed{0};
    std::vector<int> order;  // Pumped only
};

class Task : public QELDeferredTask {
public:
    Task(Log& log, int id, bool raises = false) : m_log(log), m_id(id), m_raises(raises) {}
    bool Execute() override {
        // Counted before the raise, so a failing task also shows as executed. The vector has no
        // lock and is left alone outside Pumped mode.
        ++m_log.executed;
        if (qelsim::GetDeferredTaskMode() == qelsim::DeferredTaskMode::Pumped)
            m_log.order.push_back(m_id);
        if (m_raises) throw std::runtime_error("frame failed");
        return true;
    }
    int32_t Complete() override {
        // Counts first, since DecRef may free this task.
        ++m_log.completed;
        return DecRef(__FILE__, __LINE__, "Task::Complete");
    }

private:
    Log& m_log;
    int m_id;
    bool m_raises;
};

// A play context without consumers, for its session of the executor.
struct Play {
    APlayContext* play = APlayContext::New(nullptr, nullptr, 1.0);
    ~Play() { play->Dispose(); }
    // The new task is handed over here and not deleted by the test; its own Complete drops the
    // reference.
    void Queue(QELDeferredTask* task) {
        play->GetDeferredTaskExecutor()->ExecuteTask(task, 0, play->GetDeferredTaskSession(),
                                                     nullptr);
    }
};

TEST(DeferredTaskExecutor, PumpedTasksRunInTheirOrderOnlyWhenPumped) {
    qelsim::SetDeferredTaskMode(qelsim::DeferredTaskMode::Pumped);
    Log log;
    Play p;
    for (int i = 0; i < 5; ++i) p.Queue(new Task(log, i));
    EXPECT_EQ(log.executed, 0);
    EXPECT_EQ(qelsim::QueuedDeferredTasks(), 5);
    EXPECT_EQ(qelsim::PumpDeferredTasks(2), 2);
    EXPECT_EQ(qelsim::PumpDeferredTasks(), 3);
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(log.completed, 5);
}

TEST(DeferredTaskExecutor, ARaisingExecuteIsLoggedAndStillCompleted) {
    for (const auto mode : {qelsim::DeferredTaskMode::Inline, qelsim::DeferredTaskMode::Threads}) {
        qelsim::SetDeferredTaskMode(mode, 2);
        Log log;
        {
            Play p;
            p.Queue(new Task(log, 0, true));
            p.Queue(new Task(log, 1));
            p.play->Stop();  // waits for the running tasks
        }
        // Only completion is checked: in Threads mode Stop may complete a task that no worker has
        // taken yet, so the number executed can vary.
        EXPECT_EQ(log.completed, 2);
    }
    bool logged = false;
    for (const auto& e : qelsim::CoreEvents()) logged |= e.text == "frame failed";
    EXPECT_TRUE(logged);
}

TEST(DeferredTaskExecutor, StopCompletesQueuedTasksWithoutRunningThem) {
    qelsim::SetDeferredTaskMode(qelsim::DeferredTaskMode::Pumped);
    Log log;
    {
        Play p;
        for (int i = 0; i < 3; ++i) p.Queue(new Task(log, i));
        p.play->Stop();
        EXPECT_EQ(log.completed, 3);
        EXPECT_EQ(log.executed, 0);
        p.Queue(new Task(log, 3));  // after the stop: completed at once
        EXPECT_EQ(log.completed, 4);
    }
    EXPECT_EQ(qelsim::DeferredTasksInFlight(), 0);
}

// Holds its worker until released.
class Gate : public QELDeferredTask {
public:
    explicit Gate(std::atomic<bool>& open, std::atomic<int>& running)
        : m_open(open), m_running(running) {}
    bool Execute() override {
        // Counts starts and never goes down, so the test can wait until 2 or 4 gates have begun.
        ++m_running;
        while (!m_open) std::this_thread::yield();
        return true;
    }
    int32_t Complete() override { return DecRef(__FILE__, __LINE__, "Gate"); }

private:
    std::atomic<bool>& m_open;
    std::atomic<int>& m_running;
};

TEST(DeferredTaskExecutor, ThreadsHoldNoMoreTasksThanTheBound) {
    qelsim::SetDeferredTaskMode(qelsim::DeferredTaskMode::Threads, 2, 3);
    EXPECT_EQ(qelsim::DeferredTaskMaxInFlight(), 3);
    std::atomic<bool> open{false};
    std::atomic<int> running{0};
    Play p;
    for (int i = 0; i < 3; ++i) p.Queue(new Gate(open, running));
    std::atomic<bool> fourthQueued{false};
    // Queue blocks at the bound and only the main thread opens the gates, so queuing the fourth
    // there would hang the test.
    std::thread queuer([&] {
        p.Queue(new Gate(open, running));  // waits for room
        fourthQueued = true;
    });
    while (running < 2) std::this_thread::yield();
    // Two gates hold the two workers and the third waits in the queue. None can finish before open
    // is set, so these checks cannot race.
    EXPECT_EQ(qelsim::DeferredTasksInFlight(), 3);
    EXPECT_FALSE(fourthQueued);
    open = true;
    queuer.join();
    // Stop completes queued tasks without running them: let the threads take
    // all four first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (running < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    p.play->Stop();
    EXPECT_EQ(running, 4);
}

}  // namespace

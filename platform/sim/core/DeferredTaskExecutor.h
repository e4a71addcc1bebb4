#pragma once

// The executor behind QELDeferredTaskExecutor, and the sessions plays have of
// it (qelsim/DeferredTasks.h says how it runs).

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DeferredTask.h"
#include "qelsim/DeferredTasks.h"

namespace qelsim::detail {
class DeferredTaskExecutor;
}

// One play's share of the executor. taskEnded is called after each of its
// tasks has run (on the thread that ran it), while the task still counts as
// in flight, so the session's owner may rely on it until WaitUntilIdle.
class QELDeferredTaskSession {
public:
    explicit QELDeferredTaskSession(std::function<void()> taskEnded)
        : m_taskEnded(std::move(taskEnded)) {}

private:
    friend class qelsim::detail::DeferredTaskExecutor;
    std::function<void()> m_taskEnded;
    int32_t m_inFlight = 0;
    bool m_cancelled = false;
};

namespace qelsim::detail {

class DeferredTaskExecutor final : public QELDeferredTaskExecutor {
public:
    static DeferredTaskExecutor& Instance();

    bool ExecuteTask(QELDeferredTask* task, int32_t priority, QELDeferredTaskSession* session,
                     QELDeferredTask* precondition) override;

    // Whether another task fits under the bound.
    bool HasRoom() const;
    int32_t MaxInFlight() const;
    // Whether tasks run on threads of their own (a waiting play can sleep
    // until one ends).
    bool RunsOnThreads() const;
    int32_t InFlight(const QELDeferredTaskSession& session) const;
    // The session's queued tasks are completed without running, here; later
    // ones too. Its running tasks go on.
    void Cancel(QELDeferredTaskSession& session);
    // Until none of the session's tasks is in flight (cancel first).
    void WaitUntilIdle(const QELDeferredTaskSession& session);

    void Configure(qelsim::DeferredTaskMode mode, int32_t threads, int32_t maxInFlight);
    qelsim::DeferredTaskMode Mode() const;
    int32_t Threads() const;
    int32_t Pump(int32_t count);
    int32_t Queued() const;
    int32_t InFlightAll() const;

private:
    struct Item {
        QELDeferredTask* task;
        QELDeferredTaskSession* session;
    };

    DeferredTaskExecutor();
    void StartWorkers(int32_t count);
    void StopWorkers();
    void Worker();
    // Runs (or, cancelled, only completes) one task taken from the queue and
    // ends it.
    void Run(const Item& item, bool execute);
    void Ended(const Item& item);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    std::vector<std::thread> m_workers;
    qelsim::DeferredTaskMode m_mode = qelsim::DeferredTaskMode::Threads;
    int32_t m_threads = 0;
    int32_t m_maxInFlight = 1;
    int32_t m_inFlight = 0;
    bool m_stopping = false;
};

// Whether plays answer the executor (qelsim::SetDeferredTaskExecutorAvailable).
bool DeferredTaskExecutorAvailable();

}  // namespace qelsim::detail

// Deferred tasks and the engine's executor of them.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>

#include "core/CoreEvents.h"
#include "core/XError.h"
#include "qelsim/Sim.h"

#include "DeferredTaskExecutor.h"
#include "sim/Kit.h"

namespace {

// Never deleted, so tasks freed during process exit can still be counted.
qelsim::detail::LiveCounter& TasksAlive() {
    static auto* count = new qelsim::detail::LiveCounter("deferred tasks");
    return *count;
}

std::atomic<bool> g_available{true};

// Set on the executor's workers: a task they run may queue another (a frame
// re-queued when its predecessor ends) and must not wait for room then, or
// every worker could wait on the others.
thread_local bool t_onWorker = false;

}  // namespace

// Counts after malloc has succeeded, so a failed allocation leaves the count alone. If a task's
// constructor throws, the language calls the matching operator delete and the count evens out.
void* QELNonBlockingAllocBase::operator new(size_t size) {
    void* p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    TasksAlive().Up();
    return p;
}

void QELNonBlockingAllocBase::operator delete(void* p) {
    if (p == nullptr) return;
    std::free(p);
    TasksAlive().Down();
}

QELDeferredTask::~QELDeferredTask() = default;

// Complete follows whether Execute returns or throws. Exceptions stop here because one that left a
// worker's thread function would end the process.
void QELDeferredTask::Process() {
    try {
        Execute();
    } catch (const XError& e) {
        LogCoreEventXError(e, __FILE__, __LINE__);
    } catch (const std::exception& e) {
        LogCoreEventStdException(e, __FILE__, __LINE__);
    } catch (...) {
        LogCoreEventUnknownException(__FILE__, __LINE__);
    }
    Complete();
}

int32_t QELDeferredTask::DecRef(const char*, int32_t, const char*) {
    // fetch_sub returns the old value, so a count of 1 gives 0 here and deletes the task. The
    // result is kept in a local because the members are gone by then.
    const int32_t left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

namespace qelsim::detail {

namespace {

// hardware_concurrency may return 0 when the number is unknown; at least one worker is needed.
int32_t Cores() { return std::max(1, int32_t(std::thread::hardware_concurrency())); }

}  // namespace

DeferredTaskExecutor& DeferredTaskExecutor::Instance() {
    // Never destroyed: worker threads may still run at the process's exit.
    static auto* executor = new DeferredTaskExecutor;
    return *executor;
}

DeferredTaskExecutor::DeferredTaskExecutor() {
    Configure(DeferredTaskMode::Threads, 0, 0);
    static ResetRegistrar reset([] {
        Instance().Configure(DeferredTaskMode::Threads, 0, 0);
        g_available = true;
    });
}

// Switches in a fixed order: join the workers, complete the leftover queue, wait for running
// tasks, then set the new mode. It must not be called from a task on a worker, because that thread
// would have to join itself.
void DeferredTaskExecutor::Configure(DeferredTaskMode mode, int32_t threads, int32_t maxInFlight) {
    StopWorkers();
    // What the earlier mode still holds is completed without running.
    for (;;) {
        std::unique_lock lock(m_mutex);
        if (m_queue.empty()) break;
        const Item item = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        // Run also lowers the in-flight counts; merely dropping the item would leave the wait
        // below without an end.
        Run(item, false);
    }
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inFlight == 0; });
        m_mode = mode;
        // Zero asks for defaults: Threads with 3 threads gives a bound of 6, Inline gives 1 thread
        // and a bound of 1, and the remaining mode gives 1 thread and a bound of 2.
        m_threads = mode == DeferredTaskMode::Threads ? (threads > 0 ? threads : Cores()) : 1;
        m_maxInFlight = maxInFlight > 0                    ? maxInFlight
                        : mode == DeferredTaskMode::Inline ? 1
                                                           : 2 * m_threads;
    }
    if (mode == DeferredTaskMode::Threads) StartWorkers(m_threads);
}

void DeferredTaskExecutor::StartWorkers(int32_t count) {
    std::lock_guard lock(m_mutex);
    // Cleared before the threads start, or they would leave at once.
    m_stopping = false;
    for (int32_t i = 0; i < count; ++i) m_workers.emplace_back([this] { Worker(); });
}

void DeferredTaskExecutor::StopWorkers() {
    // The threads are moved out so that they can be joined without the lock; a worker needs the
    // lock to notice m_stopping.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        workers.swap(m_workers);
    }
    m_changed.notify_all();
    for (std::thread& t : workers) t.join();
}

void DeferredTaskExecutor::Worker() {
    t_onWorker = true;
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // Stopping takes precedence over a filled queue; Configure completes what is left.
        if (m_stopping) return;
        const Item item = m_queue.front();
        m_queue.pop_front();
        // Read under the lock that Cancel takes to set it. A Cancel after this point no longer
        // stops the task.
        const bool execute = !item.session->m_cancelled;
        lock.unlock();
        Run(item, execute);
    }
}

// Must be called without m_mutex, which Ended takes. Process completes the task itself, so either
// branch completes it once.
void DeferredTaskExecutor::Run(const Item& item, bool execute) {
    if (execute) {
        item.task->Process();
    } else {
        item.task->Complete();
    }
    Ended(item);
}

// The callback comes before the counts drop, so WaitUntilIdle cannot return while it is still
// running. After the locked block the session is not touched again, as its owner may already have
// destroyed it.
void DeferredTaskExecutor::Ended(const Item& item) {
    if (item.session->m_taskEnded) item.session->m_taskEnded();
    {
        std::lock_guard lock(m_mutex);
        --item.session->m_inFlight;
        --m_inFlight;
    }
    m_changed.notify_all();
}

// The priority is ignored. A false result can mean a null task, which is left alone, or a
// cancelled session, whose task has been completed without running.
bool DeferredTaskExecutor::ExecuteTask(QELDeferredTask* task, int32_t,
                                       QELDeferredTaskSession* session,
                                       QELDeferredTask* precondition) {
    if (task == nullptr) return false;
    if (precondition != nullptr)
        ReportFault("deferred task queued with a precondition: not supported");
    // Stands in when no session is given, so the counting code needs no null checks. Its callback
    // is empty and Ended skips it.
    static QELDeferredTaskSession detached{nullptr};
    const Item item{task, session != nullptr ? session : &detached};
    std::unique_lock lock(m_mutex);
    if (m_mode == DeferredTaskMode::Threads && !t_onWorker) {
        m_changed.wait(lock, [this] { return m_inFlight < m_maxInFlight || m_stopping; });
    }
    // Counted before the lock is released, so a waiter on the session cannot miss a task that was
    // just accepted.
    ++m_inFlight;
    ++item.session->m_inFlight;
    const bool cancelled = item.session->m_cancelled;
    if (m_mode == DeferredTaskMode::Inline || cancelled) {
        // The task runs on the calling thread and may call back into the executor, which would
        // deadlock if the lock were still held.
        lock.unlock();
        Run(item, !cancelled);
        return !cancelled;
    }
    m_queue.push_back(item);
    lock.unlock();
    m_changed.notify_all();
    return true;
}

// Only a snapshot: other threads may fill or free the room before the caller acts on it.
bool DeferredTaskExecutor::HasRoom() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight < m_maxInFlight;
}

int32_t DeferredTaskExecutor::MaxInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_maxInFlight;
}

bool DeferredTaskExecutor::RunsOnThreads() const {
    std::lock_guard lock(m_mutex);
    return m_mode == DeferredTaskMode::Threads;
}

int32_t DeferredTaskExecutor::InFlight(const QELDeferredTaskSession& session) const {
    std::lock_guard lock(m_mutex);
    return session.m_inFlight;
}

// Queued items are taken out under the lock, so no worker can pick them up, and completed after it
// is released because Run locks again. The flag stays set for the session's later tasks.
void DeferredTaskExecutor::Cancel(QELDeferredTaskSession& session) {
    std::vector<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        session.m_cancelled = true;
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->session == &session) {
                dropped.push_back(*it);
                it = m_queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Item& item : dropped) Run(item, false);
}

// Must not be called from one of the session's own tasks, which stays counted until it has
// returned.
void DeferredTaskExecutor::WaitUntilIdle(const QELDeferredTaskSession& session) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return session.m_inFlight == 0; });
}

DeferredTaskMode DeferredTaskExecutor::Mode() const {
    std::lock_guard lock(m_mutex);
    return m_mode;
}

int32_t DeferredTaskExecutor::Threads() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

// Takes the lock anew for each task, so a task may queue more and those can run in the same call.
// Completed cancelled tasks count as well: with two queued and none added, Pump(3) returns 2.
int32_t DeferredTaskExecutor::Pump(int32_t count) {
    int32_t ran = 0;
    while (ran < count) {
        std::unique_lock lock(m_mutex);
        if (m_queue.empty()) break;
        const Item item = m_queue.front();
        m_queue.pop_front();
        const bool execute = !item.session->m_cancelled;
        lock.unlock();
        Run(item, execute);
        ++ran;
    }
    return ran;
}

int32_t DeferredTaskExecutor::Queued() const {
    std::lock_guard lock(m_mutex);
    return int32_t(m_queue.size());
}

int32_t DeferredTaskExecutor::InFlightAll() const {
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

}  // namespace qelsim::detail

namespace qelsim {

using detail::DeferredTaskExecutor;

void SetDeferredTaskMode(DeferredTaskMode mode, int32_t threads, int32_t maxInFlight) {
    DeferredTaskExecutor::Instance().Configure(mode, threads, maxInFlight);
}
DeferredTaskMode GetDeferredTaskMode() { return DeferredTaskExecutor::Instance().Mode(); }
int32_t DeferredTaskThreads() { return DeferredTaskExecutor::Instance().Threads(); }
int32_t DeferredTaskMaxInFlight() { return DeferredTaskExecutor::Instance().MaxInFlight(); }
int32_t PumpDeferredTasks(int32_t count) { return DeferredTaskExecutor::Instance().Pump(count); }
int32_t QueuedDeferredTasks() { return DeferredTaskExecutor::Instance().Queued(); }
int32_t DeferredTasksInFlight() { return DeferredTaskExecutor::Instance().InFlightAll(); }
// Only sets the flag that DeferredTaskExecutorAvailable reports; tasks already queued are
// unaffected.
void SetDeferredTaskExecutorAvailable(bool available) { g_available = available; }

}  // namespace qelsim

namespace qelsim::detail {

bool DeferredTaskExecutorAvailable() { return g_available.load(); }

}  // namespace qelsim::detail

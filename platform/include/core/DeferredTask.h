#pragma once

// The core library's deferred tasks: work that an engine thread hands to the
// task executor of its play, to run on the executor's threads.
//
// A task starts with one reference. The executor calls Process (Execute, then
// Complete) once; Complete gives the task's reference back (DecRef), and the
// last reference frees it. Tasks are allocated through
// QELNonBlockingAllocBase's operator new.

#include <atomic>
#include <cstddef>
#include <cstdint>

class QELNonBlockingAllocBase {
public:
    static void* operator new(size_t size);
    static void operator delete(void* p);

protected:
    ~QELNonBlockingAllocBase() = default;
};

// A play's share of the executor: its tasks, counted and cancelled together.
class QELDeferredTaskSession;

class QELDeferredTask : public QELNonBlockingAllocBase {
public:
    QELDeferredTask() = default;
    QELDeferredTask(const QELDeferredTask&) = delete;
    QELDeferredTask& operator=(const QELDeferredTask&) = delete;

    // The work; false when it did not succeed.
    virtual bool Execute() = 0;
    // Ends the task's run: answers DecRef's result.
    virtual int32_t Complete() = 0;
    // Execute, then Complete. An exception that leaves Execute is logged as a
    // core event and Complete still follows.
    virtual void Process();
    virtual int32_t GetSortOrder() const { return 0; }
    virtual ~QELDeferredTask();

    void IncRef() { m_refs.fetch_add(1); }
    // Drops one reference (the call site and a text say who); the last frees
    // the task. Answers the references left.
    int32_t DecRef(const char* file, int32_t line, const char* text);

private:
    std::atomic<int32_t> m_refs{1};
};

class QELDeferredTaskExecutor {
public:
    // Queues the task of the session at a priority; the executor then calls
    // its Process once. precondition: a task that must complete first (null:
    // none). Answers false when the task could not be queued; it is then
    // completed at once (Complete without Execute).
    virtual bool ExecuteTask(QELDeferredTask* task, int32_t priority,
                             QELDeferredTaskSession* session, QELDeferredTask* precondition) = 0;

protected:
    ~QELDeferredTaskExecutor() = default;
};

#pragma once

// Control of the engine's deferred-task executor: how it runs the tasks that
// plays hand it, and how many it holds at once.
//
//   Inline:  each task runs on the thread that queues it, inside ExecuteTask.
//   Threads: worker threads run the tasks in the order they were queued.
//   Pumped:  tasks wait in the queue until the test runs them with
//            PumpDeferredTasks, in the order they were queued.
//
// Tasks in flight (queued or running) are bounded: a video consumer holds a
// frame of an asynchronous strategy back while the executor is full, and in
// Threads mode ExecuteTask waits for room. Reset: Threads on the machine's
// cores, twice as many tasks in flight as threads, the executor available.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

namespace qelsim {

enum class DeferredTaskMode { Inline, Threads, Pumped };

// threads: workers in Threads mode (0: one per core). maxInFlight: the bound
// (0: twice the workers; 1 for Inline). The tasks of the earlier mode are
// finished first (queued ones completed without running).
void SetDeferredTaskMode(DeferredTaskMode mode, int32_t threads = 0, int32_t maxInFlight = 0);
DeferredTaskMode GetDeferredTaskMode();
int32_t DeferredTaskThreads();
int32_t DeferredTaskMaxInFlight();

// Pumped: runs up to `count` queued tasks on this thread, oldest first;
// answers how many ran.
int32_t PumpDeferredTasks(int32_t count = INT32_MAX);
int32_t QueuedDeferredTasks();
// Tasks that were queued and have not ended (queued or running).
int32_t DeferredTasksInFlight();

// Whether play contexts answer an executor (GetDeferredTaskExecutor).
void SetDeferredTaskExecutorAvailable(bool available);

}  // namespace qelsim

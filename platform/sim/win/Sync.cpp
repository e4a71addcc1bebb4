#include "win/Sync.h"

#include <condition_variable>
#include <string>
#include <thread>

#include "qelsim/Sim.h"
#include "win/Handles.h"
#include "win/SimClock.h"

namespace {

bool usable(CRITICAL_SECTION* section, const char* operation) {
    if (section != nullptr && section->m_initialized) return true;
    qelsim::ReportFault(std::string(operation) + " on a critical section that is not initialised");
    return false;
}

// What a wait can wait for: events and threads.
struct Waitable : winsim::KernelObject {
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

std::optional<uint64_t> timeoutMicros(DWORD milliseconds) {
    if (milliseconds == INFINITE) return std::nullopt;
    // Widened before multiplying: 5000000 ms are 5000000000 micros, more than 32 bits hold.
    return uint64_t{milliseconds} * 1000;
}

// A signalled flag that waits can take (auto-reset) or only see (manual).
class Event : public Waitable {
public:
    Event(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    void Set() {
        std::lock_guard lock(m_mutex);
        // Signals do not add up: two calls before a wait let only one auto-reset wait through.
        m_signalled = true;
        if (m_manualReset) {
            m_changed.notify_all();
        } else {
            // Waking one waiter is enough, since the first to finish its wait clears the flag
            // again.
            m_changed.notify_one();
        }
    }

    void Reset() {
        std::lock_guard lock(m_mutex);
        m_signalled = false;
    }

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        if (!winsim::WaitFor(m_changed, lock, timeoutMicros(milliseconds),
                             [this] { return m_signalled; })) {
            return WAIT_TIMEOUT;
        }
        // Still under the lock with which WaitFor saw the flag, so no second waiter can take the
        // same signal.
        if (!m_manualReset) m_signalled = false;
        return WAIT_OBJECT_0;
    }

private:
    const bool m_manualReset;
    bool m_signalled;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

// What a thread shares with its handle: it outlives the handle when the
// handle is closed first.
struct ThreadEnd {
    std::mutex mutex;
    std::condition_variable ended;
    // Written together with exitCode under mutex, so whoever sees done also finds the final code.
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;
};

class Thread : public Waitable {
public:
    Thread(ThreadStartRoutine start, void* argument) : m_end(std::make_shared<ThreadEnd>()) {
        // The routine holds its own reference to the ThreadEnd and does not capture this, because
        // the Thread object may be destroyed while it runs.
        m_thread = std::thread([end = m_end, start, argument] {
            // The exit code that stays when the routine throws. The exception is caught below
            // because one leaving a std::thread ends the process.
            DWORD code = 0xFFFFFFFFu;
            try {
                code = start(argument);
            } catch (...) {
                qelsim::ReportFault("an exception escaped a thread routine");
            }
            std::lock_guard lock(end->mutex);
            end->exitCode = code;
            end->done = true;
            end->ended.notify_all();
        });
    }

    // A thread still running when its last handle closes runs on by itself,
    // as on Windows.
    ~Thread() override {
        if (!m_thread.joinable()) return;
        bool done = false;
        {
            std::lock_guard lock(m_end->mutex);
            done = m_end->done;
        }
        // Once done is set the routine has returned, so join waits only for the thread's last
        // steps. A thread that destroys its own object has to detach, as it cannot join itself.
        if (done && m_thread.get_id() != std::this_thread::get_id()) {
            m_thread.join();
        } else {
            m_thread.detach();
        }
    }

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_end->mutex);
        return winsim::WaitFor(m_end->ended, lock, timeoutMicros(milliseconds),
                               [this] { return m_end->done; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }

    DWORD ExitCode() {
        std::lock_guard lock(m_end->mutex);
        return m_end->exitCode;
    }

private:
    std::shared_ptr<ThreadEnd> m_end;
    std::thread m_thread;
};

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) { section->m_initialized = true; }

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (usable(section, "DeleteCriticalSection")) section->m_initialized = false;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    if (usable(section, "EnterCriticalSection")) section->m_mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    if (usable(section, "LeaveCriticalSection")) section->m_mutex.unlock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    if (!usable(section, "TryEnterCriticalSection")) return FALSE;
    return section->m_mutex.try_lock() ? TRUE : FALSE;
}

// The name is ignored: two calls with the same name give two separate events.
HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char16_t*) {
    return winsim::AddHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    const auto e = winsim::FindHandleOf<Event>(event);
    if (!e) return FALSE;
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto e = winsim::FindHandleOf<Event>(event);
    if (!e) return FALSE;
    e->Reset();
    return TRUE;
}

BOOL CloseHandle(HANDLE handle) { return winsim::TakeHandleOf<Waitable>(handle) ? TRUE : FALSE; }

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const auto object = winsim::FindHandleOf<Waitable>(handle);
    return object ? object->Wait(milliseconds) : WAIT_FAILED;
}

uintptr_t _beginthreadex(void*, uint32_t, ThreadStartRoutine start, void* argument,
                         uint32_t initFlag, uint32_t* threadId) {
    // Any flag, such as one to start suspended, is refused: a thread here always starts at once.
    if (start == nullptr || initFlag != 0) return 0;
    std::shared_ptr<Thread> thread;
    try {
        thread = std::make_shared<Thread>(start, argument);
    } catch (const std::system_error&) {
        // std::thread throws this when the system cannot start a thread; callers see it as 0.
        return 0;
    }
    HANDLE handle = winsim::AddHandle(thread);
    // The id is the low 32 bits of the handle value. The routine may already be running before it
    // is written.
    if (threadId != nullptr) *threadId = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    return reinterpret_cast<uintptr_t>(handle);
}

// Succeeds for a running thread too, and then gives STILL_ACTIVE.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    const auto t = winsim::FindHandleOf<Thread>(thread);
    if (!t || exitCode == nullptr) return FALSE;
    *exitCode = t->ExitCode();
    return TRUE;
}

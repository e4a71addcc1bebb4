#pragma once

// Kernel synchronisation: critical sections, events, threads and waits.
// Handles are opaque: an unknown or closed handle is refused (FALSE or
// WAIT_FAILED), never dereferenced.

#include <mutex>

#include "win/WinTypes.h"

// A recursive lock that lives in the caller's storage, as on Windows. Use it
// only between InitializeCriticalSection and DeleteCriticalSection.
struct CRITICAL_SECTION {
    std::recursive_mutex m_mutex;
    bool m_initialized = false;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);

// Events. Only unnamed events exist: the name is ignored. Null on failure.
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char16_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Closes an event or thread handle. Closing a running thread's handle does not
// stop the thread.
BOOL CloseHandle(HANDLE handle);

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Waits for an event to be signalled (an auto-reset event is reset by the
// wait that takes it) or a thread to end. A finite time-out runs on the
// stand-in clock, which tests may speed up (qelsim/Clock.h).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Threads in the C runtime's form: the routine runs at once on a new thread
// with the default stack; the answer is the thread's handle (0 on failure),
// which a wait joins and CloseHandle releases. Only initFlag 0 is accepted;
// security and stackSize are ignored.
using ThreadStartRoutine = uint32_t (*)(void* argument);
uintptr_t _beginthreadex(void* security, uint32_t stackSize, ThreadStartRoutine start,
                         void* argument, uint32_t initFlag, uint32_t* threadId);

// The exit code of an ended thread (the routine's answer); STILL_ACTIVE while
// it runs.
constexpr DWORD STILL_ACTIVE = 0x103;
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

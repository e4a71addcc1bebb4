#pragma once

// Threads of the threads library: a Body says what a thread runs, a
// ThreadControl runs a copy of it on a new thread and joins it. Every thread,
// also one this library did not start, has a ThreadControl (Self) with a
// queue of thread messages: a body that posts messages tells the thread that
// created it of an error that escaped Run and of its end.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace Threads {

using ThreadOptions = uint32_t;
constexpr ThreadOptions kThreadDefaultOptions = 0;

// GetState answers.
constexpr int32_t kThreadEnded = 0;
constexpr int32_t kThreadRunning = 1;
constexpr int32_t kThreadNotStarted = 2;

class Body {
public:
    Body() = default;
    Body(const Body&) = default;
    Body& operator=(const Body&) = default;

    virtual void Run() = 0;
    // A copy for the new thread; what the copies share is the body's choice.
    virtual std::unique_ptr<Body> Clone() const = 0;
    virtual ~Body() = default;

    // With the flag set the thread posts an error that escapes Run
    // (kThreadMessageError) and then its end (kThreadMessageEnded) to the
    // thread that created it. Without it an escaped error is reported as a
    // fault of the stand-in and dropped.
    void SetPostsMessages(bool posts) { m_postsMessages = posts ? 1 : 0; }
    bool PostsMessages() const { return m_postsMessages != 0; }

private:
    uint8_t m_postsMessages = 0;
};

constexpr uint32_t kThreadMessageError = 1;
constexpr uint32_t kThreadMessageEnded = 2;

struct ThreadMessage {
    uint32_t kind = 0;
    std::string threadName;    // the thread that posted it
    std::exception_ptr error;  // kThreadMessageError only
};

using ThreadMessageFilter = bool (*)(const ThreadMessage& message);

class ThreadControl;
using ThreadPtr = std::unique_ptr<ThreadControl>;

class ThreadControl {
public:
    // Runs body.Clone() on a new thread, at once when startNow is nonzero,
    // else at Start. Null when the clone or the thread cannot be made.
    static ThreadPtr Create(const Body& body, const char* name, int32_t startNow);

    // The calling thread's own ThreadControl (made on first use for threads
    // this library did not start; name and options apply then). It lives as
    // long as its thread.
    static ThreadControl* Self(const char* name, ThreadOptions options);

    // The thread that loaded the library.
    static ThreadControl* GetMainThread();

    // Destroying the control of a started thread joins it.
    ~ThreadControl();
    ThreadControl(const ThreadControl&) = delete;
    ThreadControl& operator=(const ThreadControl&) = delete;

    // Starts a thread made with startNow 0; false when it already started or
    // is not one of this library's threads.
    bool Start();

    // Waits for the thread to end; at once for a thread that never started or
    // is not one of this library's. A thread joining itself is a fault.
    void Join();

    int32_t GetState() const;
    const std::string& GetName() const;

    // Messages waiting in this thread's queue.
    int32_t PendingMessageCount() const;

    struct Impl;

private:
    friend struct ThreadControlAccess;
    explicit ThreadControl(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// WaitForThreadMessageXError flags.
constexpr uint32_t kThreadMessagePeek = 0x1;  // leave the message in the queue

// Waits at most timeout (see threads/TimeAPI.h) for a message in the calling
// thread's queue that passes the filter (null: any). False when none came. The
// message is taken from the queue, its kind stored in *kind and the message
// in *slot when they are given; an error message taken is raised again here,
// on the waiting thread. A peeked error is not raised.
bool WaitForThreadMessageXError(ThreadMessage* slot, int32_t timeout, ThreadMessageFilter filter,
                                uint32_t flags, uint32_t* kind);

}  // namespace Threads

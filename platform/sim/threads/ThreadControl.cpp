/*
 * Runs bodies on threads of their own and passes messages between threads through one queue per
 * control. Create clones the body and remembers the creator's queue; Start runs the body and, if
 * it posts messages, reports its error and its end to that queue. WaitForThreadMessageXError takes
 * messages from the calling thread's own queue. Threads not started here get a control on their
 * first call to Self.
 */
#include "threads/ThreadControl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "qelsim/Sim.h"
#include "sim/Kit.h"
#include "threads/Timeout.h"
#include "win/SimClock.h"

namespace Threads {
namespace {

// A thread's messages. Shared, so that a thread can still post to the thread
// that created it after that one's control is gone.
struct MessageQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;

    void Post(ThreadMessage message) {
        std::lock_guard lock(mutex);
        messages.push_back(std::move(message));
        arrived.notify_all();
    }
};

// Rethrowing is the way to get at the type of an exception_ptr's exception.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

struct ThreadControl::Impl {
    std::string name;
    bool ours = false;  // started by Create, not adopted
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    // Set by Create only. Holding a share lets the thread post after the creator's control is
    // destroyed.
    std::shared_ptr<MessageQueue> creatorQueue;
    std::unique_ptr<Body> body;
    // Running by default, which suits adopted threads; Create changes it before the control is
    // handed out.
    std::atomic<int32_t> state{kThreadRunning};
    std::thread thread;
};

// The message queue of a thread, for the functions outside the class.
struct ThreadControlAccess {
    static MessageQueue& QueueOf(ThreadControl* thread) { return *thread->m_impl->queue; }
};

namespace {

// Taken during static initialization, so the thread that runs it counts as the main thread.
const std::thread::id g_mainThreadId = std::this_thread::get_id();

// The calling thread's control, set by Start for threads made here and by Self for the others.
thread_local ThreadControl* t_self = nullptr;

}  // namespace

ThreadControl::ThreadControl(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// The running thread uses this control through a plain pointer, so the control has to wait for it.
// Destroying a joinable std::thread would also end the process.
ThreadControl::~ThreadControl() { Join(); }

// Adopts a thread this library did not start.
static std::unique_ptr<ThreadControl::Impl> adopted(const char* name) {
    // Leaves ours false and thread empty, so Start refuses an adopted control and Join returns at
    // once.
    auto impl = std::make_unique<ThreadControl::Impl>();
    impl->name = name != nullptr ? name : "";
    return impl;
}

ThreadControl* ThreadControl::GetMainThread() {
    static ThreadControl main(adopted("main"));
    return &main;
}

ThreadControl* ThreadControl::Self(const char* name, ThreadOptions) {
    if (t_self != nullptr) return t_self;
    if (std::this_thread::get_id() == g_mainThreadId) return t_self = GetMainThread();
    // Lives until the adopted thread ends. The name counts only on the first call, since later
    // ones return t_self.
    thread_local ThreadControl self(adopted(name));
    return t_self = &self;
}

ThreadPtr ThreadControl::Create(const Body& body, const char* name, int32_t startNow) {
    // A planned fault of "threads" "Create": no thread can be made.
    if (qelsim::detail::CountCall("threads", "Create").has_value()) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->name = name != nullptr ? name : "";
    impl->ours = true;
    impl->body = body.Clone();
    if (!impl->body) return nullptr;
    // Self gives the creator a control if it has none yet, so there is a queue to post to.
    impl->creatorQueue = Self(nullptr, kThreadDefaultOptions)->m_impl->queue;
    impl->state.store(kThreadNotStarted);
    ThreadPtr thread(new ThreadControl(std::move(impl)));
    if (startNow != 0 && !thread->Start()) return nullptr;
    return thread;
}

bool ThreadControl::Start() {
    Impl& impl = *m_impl;
    int32_t expected = kThreadNotStarted;
    // The exchange lets just one Start succeed. The state becomes running before the thread
    // exists, so a body that finishes quickly cannot have its ended state overwritten.
    if (!impl.ours || !impl.state.compare_exchange_strong(expected, kThreadRunning)) return false;
    try {
        impl.thread = std::thread([this] {
            Impl& self = *m_impl;
            // Set before the body runs, so that Self called inside it finds this control instead
            // of adopting the thread.
            t_self = this;
            std::exception_ptr error;
            try {
                self.body->Run();
            } catch (...) {
                error = std::current_exception();
            }
            const bool posts = self.body->PostsMessages();
            if (error && posts) {
                // Posted ahead of the ended message, so a creator reading in order sees the error
                // first.
                self.creatorQueue->Post({kThreadMessageError, self.name, error});
            } else if (error) {
                qelsim::ReportFault("thread \"" + self.name +
                                    "\" ended with an error: " + describe(error));
            }
            if (!posts) {
                self.state.store(kThreadEnded);
                return;
            }
            // Ended together with its message: a creator that sees the state
            // also finds the message.
            MessageQueue& creator = *self.creatorQueue;
            std::lock_guard lock(creator.mutex);
            self.state.store(kThreadEnded);
            creator.messages.push_back({kThreadMessageEnded, self.name, nullptr});
            creator.arrived.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread was made. The state goes to ended, not back to not started, so a second Start
        // fails too.
        impl.state.store(kThreadEnded);
        return false;
    }
    return true;
}

void ThreadControl::Join() {
    // Covers adopted, never started and already joined threads.
    if (!m_impl->thread.joinable()) return;
    if (m_impl->thread.get_id() == std::this_thread::get_id()) {
        qelsim::ReportFault("thread \"" + m_impl->name + "\" tried to join itself");
        return;
    }
    m_impl->thread.join();
}

int32_t ThreadControl::GetState() const { return m_impl->state.load(); }
const std::string& ThreadControl::GetName() const { return m_impl->name; }

int32_t ThreadControl::PendingMessageCount() const {
    std::lock_guard lock(m_impl->queue->mutex);
    return static_cast<int32_t>(m_impl->queue->messages.size());
}

bool WaitForThreadMessageXError(ThreadMessage* slot, int32_t timeout, ThreadMessageFilter filter,
                                uint32_t flags, uint32_t* kind) {
    MessageQueue& queue =
        ThreadControlAccess::QueueOf(ThreadControl::Self(nullptr, kThreadDefaultOptions));
    std::unique_lock lock(queue.mutex);
    auto match = queue.messages.end();
    // Runs under the queue's lock, so a filter must not post to this queue or wait on it. The
    // position it leaves in match stays valid because the lock is held until the message is copied
    // and erased.
    const auto found = [&] {
        match = std::find_if(queue.messages.begin(), queue.messages.end(),
                             [&](const ThreadMessage& m) { return !filter || filter(m); });
        return match != queue.messages.end();
    };
    if (!winsim::WaitFor(queue.arrived, lock, threadsim::TimeoutMicros(timeout), found)) {
        return false;
    }
    ThreadMessage message = *match;
    const bool peek = (flags & kThreadMessagePeek) != 0;
    if (!peek) queue.messages.erase(match);
    lock.unlock();
    if (kind != nullptr) *kind = message.kind;
    if (slot != nullptr) *slot = message;
    // Taking an error message raises the error here, after kind and slot are filled. Peeking
    // returns true instead and leaves the message queued.
    if (message.kind == kThreadMessageError && !peek) std::rethrow_exception(message.error);
    return true;
}

namespace {

// Messages left from one test must not reach the next.
qelsim::ResetRegistrar g_reset([] {
    MessageQueue& queue = ThreadControlAccess::QueueOf(ThreadControl::GetMainThread());
    std::lock_guard lock(queue.mutex);
    queue.messages.clear();
});

}  // namespace

}  // namespace Threads

/*
 * Checks the life of a controlled thread and the messages it leaves for its creator. Create clones
 * the body and runs the clone, so the tests watch it through a Shared block that the copies point
 * to. A body that posts messages reports its end, and an escaped error, to the creating thread,
 * which takes them with WaitForThreadMessageXError. A body that does not post turns an escaped
 * error into a recorded fault instead.
 */
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "qelsim/Sim.h"
#include "threads/Sema.h"
#include "threads/ThreadControl.h"

#include "support/Eventually.h"

namespace {

using Threads::ThreadControl;

// What every copy of a test body shares.
struct Shared {
    std::atomic<int32_t> runs{0};
    std::atomic<int32_t> clones{0};
    // This and selfInRun are not atomic: the worker writes them, and the test reads them only
    // after Join.
    std::thread::id runThread;
    ThreadControl* selfInRun = nullptr;
    Threads::Sema release{"release", 1};
    // Set this and error before Create, because the worker may read them as soon as it starts.
    bool waitForRelease = false;
    const char* error = nullptr;  // thrown from Run when set
};

class RecordingBody : public Threads::Body {
public:
    explicit RecordingBody(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    void Run() override {
        // Waiting before anything is recorded keeps the thread in the running state for as long as
        // the test needs.
        if (m_shared->waitForRelease) m_shared->release.Decrement("release");
        m_shared->runThread = std::this_thread::get_id();
        m_shared->selfInRun = ThreadControl::Self(nullptr, Threads::kThreadDefaultOptions);
        ++m_shared->runs;
        // The throw comes after the count, so a failing run still counts as a run.
        if (m_shared->error != nullptr) throw std::runtime_error(m_shared->error);
    }

    // Copying *this takes the Body base along with the shared pointer, so the clone reports into
    // the same Shared block as the original.
    std::unique_ptr<Body> Clone() const override {
        ++m_shared->clones;
        return std::make_unique<RecordingBody>(*this);
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Stands for a body that cannot be copied: a null clone makes Create return null rather than a
// control without a body.
class NoCloneBody : public Threads::Body {
public:
    void Run() override {}
    std::unique_ptr<Body> Clone() const override { return nullptr; }
};

ThreadControl* self() { return ThreadControl::Self(nullptr, Threads::kThreadDefaultOptions); }

class ThreadControlTest : public testing::Test {
protected:
    // Must stay declared before m_body, whose initializer copies this pointer; members are built
    // in order of declaration.
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    RecordingBody m_body{m_shared};
};

TEST_F(ThreadControlTest, CreateRunsACloneOfTheBodyOnANewThreadAndJoins) {
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Worker", 1);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetName(), "Worker");
    thread->Join();
    EXPECT_EQ(thread->GetState(), Threads::kThreadEnded);
    EXPECT_EQ(m_shared->runs.load(), 1);
    EXPECT_EQ(m_shared->clones.load(), 1);
    EXPECT_NE(m_shared->runThread, std::this_thread::get_id());
    EXPECT_EQ(m_shared->selfInRun, thread.get()) << "Self on the worker is its control";
}

TEST_F(ThreadControlTest, AThreadCreatedWithoutStartRunsOnlyAfterStart) {
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Later", 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetState(), Threads::kThreadNotStarted);
    // Joining a thread that was never started returns at once and does not start it, so runs is
    // still 0.
    thread->Join();
    EXPECT_EQ(m_shared->runs.load(), 0);
    EXPECT_TRUE(thread->Start());
    // A control starts its thread once; a second Start is refused and the body does not run again.
    EXPECT_FALSE(thread->Start());
    thread->Join();
    EXPECT_EQ(m_shared->runs.load(), 1);
}

TEST_F(ThreadControlTest, DestroyingTheControlJoinsTheThread) {
    m_shared->waitForRelease = true;
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Blocked", 1);
    ASSERT_NE(thread, nullptr);
    // Certain rather than a matter of timing, because the body is still blocked on release.
    EXPECT_EQ(thread->GetState(), Threads::kThreadRunning);
    m_shared->release.Increment();
    // The increment has to come first: destroying the control joins, and would wait forever on a
    // blocked body. The run count of 1 shows that the join took place.
    thread.reset();
    EXPECT_EQ(m_shared->runs.load(), 1);
}

TEST_F(ThreadControlTest, NoThreadWithoutAClone) {
    EXPECT_EQ(ThreadControl::Create(NoCloneBody(), "None", 1), nullptr);
}

TEST_F(ThreadControlTest, SelfIsTheMainThreadOnlyThere) {
    EXPECT_EQ(self(), ThreadControl::GetMainThread());
    EXPECT_EQ(self(), self());
    ThreadControl* other = nullptr;
    ThreadControl* otherAgain = nullptr;
    // A thread not made through Create also gets a control on its first call to Self, and later
    // calls return the same one whatever name they pass. The pointers are only compared after the
    // join, never followed.
    std::thread([&] {
        other = ThreadControl::Self("helper", Threads::kThreadDefaultOptions);
        otherAgain = self();
    }).join();
    EXPECT_NE(other, ThreadControl::GetMainThread());
    EXPECT_EQ(other, otherAgain);
}

// The caller's loop of a threaded export: wait for messages in steps until
// the worker has ended and nothing is pending.
void waitLikeAnExportCaller(ThreadControl& worker) {
    const bool ended = qeltest::Eventually([&] {
        // Waits in steps of 100 ms, as negative timeouts are microseconds. An error message taken
        // here is thrown, leaves the loop and reaches the caller of this function.
        Threads::WaitForThreadMessageXError(nullptr, -100000, nullptr, 0, nullptr);
        // The state is read before the count. The final message arrives together with the ended
        // state, so a worker seen as ended with an empty queue has nothing more to deliver.
        return worker.GetState() == Threads::kThreadEnded && self()->PendingMessageCount() == 0;
    });
    ASSERT_TRUE(ended);
}

TEST_F(ThreadControlTest, AnErrorEscapingRunIsRaisedOnTheWaitingCreator) {
    m_shared->error = "export failed";
    m_body.SetPostsMessages(true);
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Export", 1);
    ASSERT_NE(thread, nullptr);
    // Caught by hand instead of with EXPECT_THROW so that the text can be compared as well.
    try {
        waitLikeAnExportCaller(*thread);
        FAIL() << "the error did not reach the creator";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "export failed");
    }
    // An error delivered as a message is not recorded as a fault too.
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST_F(ThreadControlTest, APostingBodyEndsWithAMessageTheCallerTakes) {
    m_body.SetPostsMessages(true);
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Export", 1);
    ASSERT_NE(thread, nullptr);
    Threads::ThreadMessage message;
    uint32_t kind = 0;
    ASSERT_TRUE(
        Threads::WaitForThreadMessageXError(&message, Threads::kWaitForever, nullptr, 0, &kind));
    EXPECT_EQ(kind, Threads::kThreadMessageEnded);
    EXPECT_EQ(message.threadName, "Export");
    EXPECT_EQ(thread->GetState(), Threads::kThreadEnded) << "ended together with the message";
    EXPECT_EQ(self()->PendingMessageCount(), 0);
}

TEST_F(ThreadControlTest, PeekLeavesAMessageAndAFilterPassesOver) {
    m_shared->error = "kept";
    m_body.SetPostsMessages(true);
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Export", 1);
    // The join makes sure that both messages, first the error and then the end, are queued before
    // they are counted.
    thread->Join();
    ASSERT_EQ(self()->PendingMessageCount(), 2);
    const auto endsOnly = [](const Threads::ThreadMessage& m) {
        return m.kind == Threads::kThreadMessageEnded;
    };
    uint32_t kind = 0;
    // The filter skips the older error message and takes the end message, leaving one pending. A
    // null message pointer still removes what was matched.
    EXPECT_TRUE(Threads::WaitForThreadMessageXError(nullptr, 0, endsOnly, 0, &kind));
    EXPECT_EQ(kind, Threads::kThreadMessageEnded);
    Threads::ThreadMessage peeked;
    // Peeking at an error returns it as data: nothing is thrown and the count stays at 1. The same
    // wait without the peek flag removes the message and throws, after which a 5 ms wait finds
    // nothing.
    EXPECT_TRUE(Threads::WaitForThreadMessageXError(&peeked, 0, nullptr,
                                                    Threads::kThreadMessagePeek, nullptr));
    EXPECT_EQ(peeked.kind, Threads::kThreadMessageError);
    EXPECT_EQ(self()->PendingMessageCount(), 1);
    EXPECT_THROW(Threads::WaitForThreadMessageXError(nullptr, 0, nullptr, 0, nullptr),
                 std::runtime_error);
    EXPECT_FALSE(Threads::WaitForThreadMessageXError(nullptr, -5000, nullptr, 0, nullptr));
}

TEST_F(ThreadControlTest, WithoutPostingAnEscapedErrorIsAFaultAndNoMessage) {
    m_shared->error = "lost";
    Threads::ThreadPtr thread = ThreadControl::Create(m_body, "Quiet", 1);
    thread->Join();
    EXPECT_EQ(self()->PendingMessageCount(), 0);
    const auto faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("lost"), std::string::npos);
}

TEST_F(ThreadControlTest, ResetDropsMessagesLeftForTheMainThread) {
    m_body.SetPostsMessages(true);
    // Resetting the temporary control joins the worker, so its end message is already queued at
    // the count. The message outlives the control that caused it.
    ThreadControl::Create(m_body, "Export", 1).reset();
    EXPECT_EQ(self()->PendingMessageCount(), 1);
    qelsim::ResetAll();
    EXPECT_EQ(self()->PendingMessageCount(), 0);
}

}  // namespace

/*
 * Logs errors through the core event calls and reads them back as records of kind, text, file and
 * line. Exceptions passed to xHandleNonXraiseException go to a list of their own. Both lists are
 * shared state that ResetAll empties, and the event list takes entries from several threads at
 * once.
 */
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/CoreEvents.h"
#include "core/XError.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/Sim.h"

namespace {

TEST(CoreEvents, EachLoggerRecordsKindTextFileAndLine) {
    XError e("OUTER", XError("INNER"));
    LogCoreEventXError(e, "XdcamExport.cpp", 10);
    LogCoreEventStdException(std::runtime_error("disk"), "QuickTimeExport", 20);
    LogCoreEventUnknownException("Mux.cpp", 30);

    auto events = qelsim::CoreEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::XError);
    // The codes of the chained errors are joined by a newline, outermost first.
    EXPECT_EQ(events[0].text, "OUTER\nINNER");
    EXPECT_EQ(events[0].file, "XdcamExport.cpp");
    EXPECT_EQ(events[0].line, 10);
    EXPECT_EQ(events[1].kind, qelsim::CoreEventKind::StdException);
    EXPECT_EQ(events[1].text, "disk");
    EXPECT_EQ(events[1].file, "QuickTimeExport");
    EXPECT_EQ(events[2].kind, qelsim::CoreEventKind::UnknownException);
    // An unknown exception carries no message, so only its place is recorded.
    EXPECT_EQ(events[2].text, "");
    EXPECT_EQ(events[2].line, 30);
}

TEST(CoreEvents, NonXraiseExceptionsAreRecorded) {
    xHandleNonXraiseException("a.cpp", 7);
    auto handled = qelsim::NonXraiseExceptions();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].file, "a.cpp");
    EXPECT_EQ(handled[0].line, 7);
}

TEST(CoreEvents, TheResetForgetsEveryLoggedEvent) {
    LogCoreEventUnknownException("Mux.cpp", 30);
    xHandleNonXraiseException("a.cpp", 7);
    // Both lists must hold something first, or the checks after the reset would prove nothing.
    ASSERT_FALSE(qelsim::CoreEvents().empty());
    ASSERT_FALSE(qelsim::NonXraiseExceptions().empty());
    qelsim::ResetAll();
    EXPECT_TRUE(qelsim::CoreEvents().empty());
    EXPECT_TRUE(qelsim::NonXraiseExceptions().empty());
}

TEST(CoreEvents, WorkerThreadsLogWithoutLosingEvents) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < 100; ++i) LogCoreEventUnknownException("worker", t * 1000 + i);
        });
    }
    // Joining first makes the count final: 4 workers times 100 events is 400, and a lost update
    // would leave fewer.
    for (auto& w : workers) w.join();
    EXPECT_EQ(qelsim::CoreEvents().size(), 400u);
}

}  // namespace

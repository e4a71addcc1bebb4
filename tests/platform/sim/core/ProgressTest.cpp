/*
 * Records progress and wait calls and checks that a scripted cancel makes DisplayTherm return
 * true. Without a script it returns false.
 */
#include <gtest/gtest.h>

#include "core/Progress.h"
#include "qelsim/Progress.h"

namespace {

TEST(Progress, ThermCallsAreRecordedAndNeverCancelUnlessScripted) {
    EXPECT_FALSE(DisplayTherm("Multiplexing", 1, 10, true));
    EXPECT_FALSE(DisplayTherm("Multiplexing", 2, 10, false));
    auto therms = qelsim::Therms();
    ASSERT_EQ(therms.size(), 2u);
    EXPECT_EQ(therms[1].text, "Multiplexing");
    EXPECT_EQ(therms[1].current, 2);
    EXPECT_EQ(therms[1].total, 10);
    EXPECT_FALSE(therms[1].flag);
}

TEST(Progress, ScriptedCancelHoldsFromItsCallOn) {
    // Calls count from 1, so the first goes on, and the second and third are cancelled.
    qelsim::CancelThermAtCall(2);
    EXPECT_FALSE(DisplayTherm("a", 0, 3, true));
    EXPECT_TRUE(DisplayTherm("a", 1, 3, true));
    EXPECT_TRUE(DisplayTherm("a", 2, 3, true));
    EXPECT_TRUE(qelsim::Therms()[2].cancelled);
}

TEST(Progress, WaitCallsAreRecorded) {
    DisplayWait(true, -1, true);
    DisplayWait(false, 0, false);
    auto waits = qelsim::Waits();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0].show);
    // The negative delay is recorded as passed.
    EXPECT_EQ(waits[0].delay, -1);
    EXPECT_FALSE(waits[1].show);
}

}  // namespace

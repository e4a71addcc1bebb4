
/*
 * Checks what a failed FTL_ASSERT does under the simulator: it is recorded, raised as
 * AssertionFailure, and reported as a fault unless the test announced it or chose the Continue
 * policy. Policy, expectations and records are shared state, so a test sets them before the
 * failing call and reads the records after it.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/Assert.h"
#include "qelsim/Assert.h"
#include "qelsim/Sim.h"

namespace {

// The tests compare the text of this condition, so rewording it, even to nullptr, breaks them.
void CheckSetting(const void* setting) { FTL_ASSERT(setting != NULL); }

TEST(Assert, PassingAssertionRecordsNothing) {
    int x = 0;
    CheckSetting(&x);
    EXPECT_TRUE(qelsim::Assertions().empty());
}

TEST(Assert, ExpectedAssertionRaisesWithConditionFileAndLine) {
    qelsim::ExpectAssertion("setting != NULL");
    try {
        CheckSetting(nullptr);
        FAIL() << "not raised";
    } catch (const qelsim::AssertionFailure& failure) {
        EXPECT_EQ(failure.record.condition, "setting != NULL");
        EXPECT_NE(failure.record.file.find("AssertTest.cpp"), std::string::npos);
        EXPECT_GT(failure.record.line, 0);
    }
    auto recorded = qelsim::Assertions();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].condition, "setting != NULL");
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Assert, UnexpectedAssertionIsAFault) {
    EXPECT_THROW(CheckSetting(nullptr), qelsim::AssertionFailure);
    auto faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("setting != NULL"), std::string::npos);
}

TEST(Assert, ContinuePolicyAnswersDoNotAbortAndRecords) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    // False tells the caller not to abort. This direct call makes the first record and
    // CheckSetting below the second.
    EXPECT_FALSE(__FtlAssertFailed("x", "f.cpp", 3));
    CheckSetting(nullptr);  // returns: the host ignored it
    EXPECT_EQ(qelsim::Assertions().size(), 2u);
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

TEST(Assert, TheResetRestoresTheRaisingPolicyAndDropsExpectations) {
    for (const char* kept : {"policy", "expectation"}) {
        SCOPED_TRACE(kept);
        if (std::string(kept) == "policy") {
            qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
        } else {
            qelsim::ExpectAssertion("setting != NULL");
        }
        qelsim::ResetAll();
        EXPECT_THROW(CheckSetting(nullptr), qelsim::AssertionFailure);
        // A surviving Continue policy would not raise and a surviving expectation would give no
        // fault, so one raise with one fault rules out both.
        EXPECT_EQ(qelsim::TakeFaults().size(), 1u);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include "qelsim/Sim.h"

namespace {

int g_resets = 0;
qelsim::ResetRegistrar g_registrar([] { ++g_resets; });

TEST(SimRegistry, ResetAllRunsEveryRegisteredResetAndFaultsAreTaken) {
    const int before = g_resets;
    qelsim::ResetAll();
    EXPECT_EQ(g_resets, before + 1);
    EXPECT_TRUE(qelsim::InTest());
    qelsim::ReportFault("one");
    auto faults = qelsim::TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "one");
    EXPECT_TRUE(qelsim::TakeFaults().empty());
}

}  // namespace

#include <gtest/gtest.h>

#include "ftf/FTF.h"
#include "qelsim/Ftf.h"
#include "qelsim/Sim.h"

namespace {

TEST(Ftf, UnsetKeysAreOffAndReadsAreCounted) {
    EXPECT_FALSE(FTF_GetToggle("/Tessary/ACESpipeline"));
    EXPECT_FALSE(FTF_GetDynamicToggle("/Tessary/ACESpipeline"));
    EXPECT_EQ(qelsim::ToggleReads("/Tessary/ACESpipeline"), 2);
    EXPECT_EQ(qelsim::ToggleReads("/Varnholt/XDCAMEncodeEnabled"), 0);
}

TEST(Ftf, BothFunctionsAnswerFromTheTable) {
    qelsim::SetToggle("/Varnholt/XDCAMEncodeEnabled", true);
    EXPECT_TRUE(FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled"));
    EXPECT_TRUE(FTF_GetDynamicToggle("/Varnholt/XDCAMEncodeEnabled"));
    qelsim::SetToggle("/Varnholt/XDCAMEncodeEnabled", false);
    EXPECT_FALSE(FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled"));
    EXPECT_EQ(qelsim::ToggleReads("/Varnholt/XDCAMEncodeEnabled"), 3);
}

TEST(Ftf, TheResetTurnsTogglesOffAndForgetsTheirReads) {
    qelsim::SetToggle("/Varnholt/XDCAMEncodeEnabled", true);
    ASSERT_TRUE(FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled"));
    qelsim::ResetAll();
    EXPECT_EQ(qelsim::ToggleReads("/Varnholt/XDCAMEncodeEnabled"), 0);
    EXPECT_FALSE(FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled"));
}

TEST(Ftf, NullKeyIsOff) { EXPECT_FALSE(FTF_GetToggle(nullptr)); }

}  // namespace

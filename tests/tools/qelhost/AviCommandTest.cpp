// qelhost avi as a person runs it: the AVI file read back by ffprobe.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

#include "RunQelhost.h"

namespace {

using qeltest::RunQelhost;

// Twelve frames at 24 fps last half a second, so at 30 fps the file must hold 15 of them: the
// duration is kept and the frame count changes.
TEST(QelhostAvi, WritesTheRateConvertedAviFile) {
    TempDir dir;
    const std::string path = dir / "demo.avi";
    const auto r =
        RunQelhost({"avi", "--out", path, "--rate", "24", "--avi-rate", "30", "--frames", "12"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("avi: "), std::string::npos) << r.out;
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->frameRate, "1000000/33333");  // 33333 us a frame
    EXPECT_EQ(probe.Stream("video")->frameCount, 15);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->channels, 2);
}

// "fast" is not a number, so the command must end with 2, the exit code the usage errors share,
// and name the offending option on stderr rather than start an export.
TEST(QelhostAvi, AWrongRateIsAUsageError) {
    TempDir dir;
    const auto r = RunQelhost({"avi", "--out", dir / "x.avi", "--avi-rate", "fast"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--avi-rate"), std::string::npos) << r.err;
}

}  // namespace

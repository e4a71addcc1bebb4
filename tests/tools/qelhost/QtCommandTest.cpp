// qelhost qt as a person runs it: the movie read back by ffprobe.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Probe.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/TempDir.h"

#include "RunQelhost.h"

namespace {

using qeltest::RunQelhost;

struct QtCommandCase {
    const char* name;
    std::vector<std::string> args;
    const char* codec;
    int frames;
    bool moovFirst;
};

class QelhostQt : public testing::TestWithParam<QtCommandCase> {};

TEST_P(QelhostQt, WritesAMovieWithTheSequencesTimecode) {
    const QtCommandCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "demo.mov";
    std::vector<std::string> args = {"qt", "--out", path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunQelhost(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("qt: "), std::string::npos) << r.out;
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->codecName, c.codec);
    EXPECT_EQ(probe.Stream("video")->frameCount, c.frames);
    ASSERT_NE(probe.Stream("audio"), nullptr);
    ASSERT_NE(probe.Stream("data"), nullptr);
    EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");
    const std::string atoms = qeltest::TopLevelAtomTypes(path);
    EXPECT_EQ(atoms.find("moov") < atoms.find("mdat"), c.moovFirst) << atoms;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, QelhostQt,
    testing::Values(QtCommandCase{"Rendered", {"--rate", "29.97", "--frames", "8"}, "mjpeg", 8, true},
                    QtCommandCase{"SameAsSource",
                                  {"--mode", "same-as-source", "--frames", "4"},
                                  "dvvideo",
                                  4,
                                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QelhostQtUsage, SameAsSourceAt23976IsAUsageError) {
    TempDir dir;
    const auto r =
        RunQelhost({"qt", "--out", dir / "x.mov", "--mode", "same-as-source", "--rate", "23.976"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("same-as-source"), std::string::npos) << r.err;
}

// Ctrl-C at the progress line, the export on its worker thread: the export
// stops, says so, and leaves no movie.
TEST(QelhostQtCancel, CtrlCAtTheProgressLineCancelsAndLeavesNoMovie) {
    TempDir dir;
    const std::string path = dir / "cancelled.mov";
    const auto r = qeltest::RunProcessInterrupted(
        {QELHOST_PATH, "qt", "--out", path, "--frames", "1000"}, "%", std::chrono::minutes(2));
    ASSERT_TRUE(r.interrupted) << r.err;
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("qelhost qt: cancelled"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("qt: "), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the export left files behind";
}

}  // namespace

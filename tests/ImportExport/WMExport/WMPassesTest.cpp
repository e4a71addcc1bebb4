// The plays of a Windows Media export: preprocessing passes for the inputs
// that ask for them, then the writing pass; video paced against audio.

#include <gtest/gtest.h>

#include "qelsim/Clock.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Wm.h"

#include "WMExportRun.h"
#include "support/Probe.h"

namespace {

struct Counts {
    int32_t preprocessedAudio = 0, preprocessedVideo = 0, writtenAudio = 0, writtenVideo = 0;
};

Counts CountSamples() {
    Counts c;
    for (const auto& s : qelsim::WmSamples()) {
        if (s.preprocessed) {
            (s.input == 0 ? c.preprocessedAudio : c.preprocessedVideo)++;
        } else {
            (s.input == 0 ? c.writtenAudio : c.writtenVideo)++;
        }
    }
    return c;
}

int64_t Plays() { return int64_t(qelsim::EngineCallsStartingWith("APlayContext::New").size()); }

TEST(WMPasses, OnePassInputsPlayOnce) {
    wmtest::UseProject();
    wmtest::Run run;
    ASSERT_EQ(run.Export(), "");
    EXPECT_EQ(Plays(), 1);
    const Counts c = CountSamples();
    EXPECT_EQ(c.preprocessedVideo + c.preprocessedAudio, 0);
    EXPECT_EQ(c.writtenVideo, run.frames);
}

// Two-pass video with one-pass audio: the preprocessing plays feed video only,
// and video is not held back for audio that no consumer of that play writes.
TEST(WMPasses, TwoPassVideoIsPreprocessedOncePerPassWithoutWaitingForAudio) {
    wmtest::UseProject();
    wmtest::Run run;
    run.frames = 45;  // longer than the second video may lead audio by
    run.setting.SetInt("Video1WM_V_PassesMenu", 2);
    ASSERT_EQ(run.Export(), "");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(Plays(), 3);
    const Counts c = CountSamples();
    EXPECT_EQ(c.preprocessedVideo, 2 * run.frames);
    EXPECT_EQ(c.preprocessedAudio, 0);
    EXPECT_EQ(c.writtenVideo, run.frames);
    // The preprocessed samples' times restart at 0 with every play.
    EXPECT_EQ(qelsim::WmSamples().front().time, 0u);
    const auto probe = qeltest::ProbeMedia(run.path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->packetCount, run.frames);
}

TEST(WMPasses, EachPassFeedsTheInputsWithThatManyPasses) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Audio1WM_A_PassesMenu", 2);
    run.setting.SetInt("Video1WM_V_PassesMenu", 2);
    qelsim::SetMaxPreprocessingPasses(0, 1);
    qelsim::SetMaxPreprocessingPasses(1, 2);
    ASSERT_EQ(run.Export(), "");
    EXPECT_EQ(Plays(), 3);
    const Counts c = CountSamples();
    EXPECT_EQ(c.preprocessedVideo, 2 * run.frames);
    EXPECT_EQ(c.preprocessedAudio, c.writtenAudio);  // one pass of audio
    EXPECT_GT(c.writtenAudio, 0);
    EXPECT_EQ(qelsim::WmCallCount("IWMWriterPreprocessor.EndPreprocessingPass"), 2u);
}

TEST(WMPasses, PreprocessorReportingNoPassesStopsTheExport) {
    wmtest::UseProject();
    wmtest::Run run;
    run.setting.SetInt("Video1WM_V_PassesMenu", 2);
    qelsim::SetMaxPreprocessingPasses(1, 0);
    qelsim::ScriptDialogAnswer(1);
    EXPECT_EQ(run.Export(), "");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, "WM_GetMaxPreprocessingPasses_Reported_0");
    EXPECT_FALSE(run.FileExists());
}

TEST(WMPasses, AudioErrorOfThePlayReachesTheHostUnshown) {
    wmtest::UseProject();
    wmtest::Run run;
    qelsim::SetMasterFaderRefusal("AUDIO_EXPORT_CANNOT_PROCEED");
    EXPECT_EQ(run.Export(), "AUDIO_EXPORT_CANNOT_PROCEED");
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_FALSE(run.FileExists());
}

TEST(WMPasses, EndOfWritingWaitsTwiceOnTheClock) {
    wmtest::UseProject();
    wmtest::Run run;
    ASSERT_EQ(run.Export(), "");
    EXPECT_EQ(qelsim::WmCallCount("IWMWriter.EndWriting"), 1u);
    EXPECT_EQ(qelsim::RecordedSleeps(), (std::vector<uint32_t>{5000, 5000}));
}

}  // namespace

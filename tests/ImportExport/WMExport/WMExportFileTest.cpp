// The file a Windows Media export writes, read back by FFmpeg's readers.

#include <cmath>

#include <gtest/gtest.h>

#include "qelsim/Dialog.h"
#include "qelsim/Wm.h"

#include "WMExportRun.h"
#include "support/Decode.h"
#include "support/Probe.h"

namespace {

using wmtest::kHeight;
using wmtest::kWidth;

constexpr double kFrameSeconds = 333667 / 1e7;  // 10^7 / 29.97, truncated

TEST(WMExportFile, CustomProfileGivesAnAsfFileOfTheRangeWithItsRasterAspectAndLanguages) {
    wmtest::UseProject();
    wmtest::Run run;
    // An empty string means the export raised no XError; the ASSERT stops here otherwise, as the
    // checks below need the finished file.
    ASSERT_EQ(run.Export(), "");
    EXPECT_TRUE(qelsim::Dialogs().empty());

    const auto probe = qeltest::ProbeMedia(run.path, {.packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "asf");
    const auto* video = probe.Stream("video");
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->codecName, "wmv2");
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(video->height, kHeight);
    EXPECT_EQ(video->sampleAspect, "10:11");
    EXPECT_EQ(video->frameRate, "30000/1001");
    EXPECT_EQ(video->Field("tags.language"), "fre");
    EXPECT_EQ(audio->codecName, "wmav2");
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->Field("tags.language"), "eng");

    // One packet per frame, at k frame durations (the file's times are milliseconds).
    ASSERT_EQ(video->packetCount, run.frames);
    // The loop indexes this vector up to run.frames, so a short one has to end the test first.
    ASSERT_EQ(int32_t(video->packets.size()), run.frames);
    for (int32_t k = 0; k < run.frames; ++k) {
        // Frame 11 is due at 11 * 0.0333667 = 0.3670337 s and can be stored as 367 ms; the
        // tolerance allows just over one millisecond of rounding.
        EXPECT_NEAR(video->packets[size_t(k)].pts / 1000.0, k * kFrameSeconds, 0.0011) << k;
    }
    // One packet per audio buffer the engine mixed: 2048 samples each.
    int64_t audioBuffers = 0;
    for (const auto& s : qelsim::WmSamples()) audioBuffers += s.input == 0 && !s.preprocessed;
    // For 12 frames this is 19219 samples (19219.2 cut to an integer). Adding 2047 before dividing
    // rounds up, giving 10 buffers: nine full ones and one for the last 787 samples.
    const int64_t samples = int64_t(run.frames) * 48000 * 1001 / 30000;
    EXPECT_EQ(audioBuffers, (samples + 2047) / 2048);
    EXPECT_EQ(audio->packetCount, audioBuffers);

    const auto tags = qeltest::ReadPictureTags(run.path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> expected;
    for (int64_t k = 0; k < run.frames; ++k) expected.push_back(k);
    // Vector equality also checks length and order, so a dropped, repeated or swapped picture
    // fails even when the packet count is right.
    EXPECT_EQ(tags.Frames(), expected);
}

}  // namespace

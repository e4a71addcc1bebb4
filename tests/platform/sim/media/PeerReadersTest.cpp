// The peer readers of tests/support on files made by ffmpeg from the
// generated tone: what every exporter's test relies on.

#include <fstream>

#include <gtest/gtest.h>

#include "qelsim/Media.h"

#include "support/Decode.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

constexpr int kRate = 48000;
// At 48000 samples per second this is 0.1 s, the duration the probe has to report.
constexpr int kSamples = 4800;

// A two-channel WAV of the tone of source 9, channels 0 and 1, from sample 960.
std::string MakeWav(const TempDir& dir, int bytesPerSample) {
    // One buffer per channel, such as 4800 * 3 = 14400 bytes at 24 bits.
    std::vector<uint8_t> left(size_t(kSamples * bytesPerSample)), right(left.size());
    qelsim::RenderAudio(9, 0, 960, kSamples, kRate, bytesPerSample, left.data());
    qelsim::RenderAudio(9, 1, 960, kSamples, kRate, bytesPerSample, right.data());
    const std::string raw = dir / "tone.raw";
    {
        // The inner scope closes the file, so it is complete on disk before ffmpeg reads it.
        std::ofstream out(raw, std::ios::binary);
        // Interleaves the channels one sample at a time, left then right, as raw stereo input
        // requires.
        for (size_t i = 0; i < left.size(); i += size_t(bytesPerSample)) {
            out.write(reinterpret_cast<const char*>(&left[i]), bytesPerSample);
            out.write(reinterpret_cast<const char*>(&right[i]), bytesPerSample);
        }
    }
    // The same name serves as input format and, after "pcm_", as codec: s24le goes into pcm_s24le.
    // The samples are thus stored without conversion and can be compared exactly.
    const std::string fmt = "s" + std::to_string(8 * bytesPerSample) + "le";
    const std::string wav = dir / "tone.wav";
    // RunFfmpeg returns its error text, so an empty string means success.
    EXPECT_EQ(qeltest::RunFfmpeg({"-f", fmt, "-ar", std::to_string(kRate), "-ac", "2", "-i", raw,
                                  "-c:a", "pcm_" + fmt, wav}),
              "");
    return wav;
}

TEST(PeerReaders, DecodeAudioGivesTheExactSamplesOfEachChannel) {
    for (int bytes : {2, 3}) {
        // A new folder for each depth, because MakeWav uses the same file names each time.
        TempDir dir;
        const std::string wav = MakeWav(dir, bytes);
        const auto audio = qeltest::DecodeAudio(wav, {}, bytes);
        ASSERT_TRUE(audio.ok) << audio.error;
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.sampleRate, kRate);
        ASSERT_EQ(audio.FrameCount(), size_t(kSamples));
        for (int c = 0; c < 2; ++c) {
            const auto samples = audio.Channel(c);
            // Locating the tone yields source, channel and first sample together, so swapped
            // channels or a shift by one sample would fail here.
            EXPECT_EQ(qelsim::LocateTone(samples.data(), samples.size(), kRate, bytes),
                      (qelsim::ToneOrigin{9, c, 960}));
        }
    }
}

TEST(PeerReaders, ProbeAndMediaInfoReportTheStreamFields) {
    TempDir dir;
    const std::string wav = MakeWav(dir, 3);
    const auto probe = qeltest::ProbeMedia(wav, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "wav");
    ASSERT_EQ(probe.Count("audio"), 1);
    const auto* a = probe.Stream("audio");
    EXPECT_EQ(a->codecName, "pcm_s24le");
    EXPECT_EQ(a->channels, 2);
    EXPECT_EQ(a->bitsPerSample, 24);
    EXPECT_EQ(a->SampleCount(), kSamples);
    EXPECT_DOUBLE_EQ(a->duration, 0.1);
    // A kind of stream the file lacks gives a null pointer, so callers must check before using it.
    EXPECT_EQ(probe.Stream("video"), nullptr);

    const auto info = qeltest::RunMediaInfo(wav);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "Wave");
    EXPECT_EQ(info.Get("Audio", "SamplingRate"), "48000");
    EXPECT_EQ(info.Get("Audio", "BitDepth"), "24");
    EXPECT_EQ(info.Get("Audio", "Channel(s)"), "2");
    // MediaInfo's values are text, hence the comparison with a string.
    EXPECT_EQ(info.Get("Audio", "SamplingCount"), std::to_string(kSamples));
}

TEST(PeerReaders, ReportWhatTheReaderRefused) {
    TempDir dir;
    const std::string junk = dir / "junk.mxf";
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is probed.
    std::ofstream(junk) << "not a media file";
    const auto probe = qeltest::ProbeMedia(junk);
    EXPECT_FALSE(probe.ok);
    EXPECT_FALSE(probe.error.empty());
    // A missing file is reported through ok as well, with no tags left in the result.
    const auto tags = qeltest::ReadPictureTags(dir / "missing.m2v");
    EXPECT_FALSE(tags.ok);
    EXPECT_TRUE(tags.tags.empty());
}

}  // namespace

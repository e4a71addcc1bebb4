// Whole AVI exports through binExportAVI1, read back by ffprobe, ffmpeg,
// mediainfo and our own RIFF reader.

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/APlayContext.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/GenAudioExporter.h"
#include "qelsim/Avi.h"
#include "qelsim/Kit.h"

#include "AviExportRun.h"
#include "support/AviReader.h"
#include "support/Decode.h"
#include "support/Probe.h"
#include "support/Process.h"

namespace {

using namespace avitest;

// The first n multiples of step, starting at 0. Iota(10, 2) gives 0, 2, ... 18, the source frames
// that remain when 30 frames a second become 15.
std::vector<int64_t> Iota(int64_t n, int64_t step = 1) {
    std::vector<int64_t> v;
    for (int64_t i = 0; i < n; ++i) v.push_back(i * step);
    return v;
}

// Source frame of each AVI frame for 24 to 30: AVI frame n shows the first
// source frame due at or after it, and the last source frame fills the
// stream to the end of the range (48 frames of 2 s give 60).
std::vector<int64_t> TwentyFourToThirty(int64_t sourceFrames) {
    std::vector<int64_t> v;
    for (int64_t n = 0; n < sourceFrames * 30 / 24; ++n) {
        // The integer division rounds 4n/5 up: n = 4 gives 20 / 5 = 4 and n = 5 gives 24 / 5 = 4,
        // so source frame 4 shows twice. With 48 source frames n = 59 gives 48, one past the last,
        // and the min brings it back to 47.
        v.push_back(std::min((4 * n + 4) / 5, sourceFrames - 1));
    }
    return v;
}

// One conversion and what it must give. projectRate and sequenceRate have to name the same rate,
// once as a number and once as the engine's edit rate. frames counts source frames; the expected
// number of AVI frames is the size of sourceFrames.
struct RateCase {
    const char* name;
    double projectRate;
    ExactEditRate_t sequenceRate;
    double aviRate;
    int32_t frames;
    const char* frameRate;  // r_frame_rate: one frame in whole microseconds
    std::vector<int64_t> sourceFrames;
};

// gtest finds this overload by the argument's type and prints the case's name on a failure instead
// of its raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class AviExportRates : public testing::TestWithParam<RateCase> {};

// The frameRate strings come from the frame time cut to whole microseconds: 30 a second gives
// 33333, hence 1000000/33333; 15 gives 66666, halved to 500000/33333; 29.97 gives 33366, halved to
// 500000/16683. At 25 the time is exactly 40000, so the rate stays 25/1.
INSTANTIATE_TEST_SUITE_P(
    Conversions, AviExportRates,
    testing::Values(RateCase{"SameRate25", 25.0, ER_25, 25.0, 10, "25/1", Iota(10)},
                    RateCase{"From24To30", 24.0, ER_24, 30.0, 48, "1000000/33333",
                             TwentyFourToThirty(48)},
                    RateCase{"From30To15", 30.0, ER_30, 15.0, 20, "500000/33333", Iota(10, 2)},
                    RateCase{"At2997", 30000.0 / 1001.0, ER_29_97, 29.97, 6, "500000/16683",
                             Iota(6)}),
    [](const auto& info) { return std::string(info.param.name); });

// The frames arrive in the order and number the rate conversion makes, the
// right way up, with stereo 16-bit PCM beside them.
TEST_P(AviExportRates, FramesAndAudioAsTheReadersSeeThem) {
    const RateCase& c = GetParam();
    SetProject(c.projectRate);
    const qeltest::Sequence seq = MakeSequence(c.sequenceRate, c.frames, 2);
    ExportRun run;
    SetDefaults(run.setting, c.aviRate);
    // An empty XError means the export returned without raising. The test stops here otherwise,
    // since the readers below need a finished file.
    ASSERT_TRUE(run.Export(seq, 0, c.frames).IsEmpty());

    const auto probe = qeltest::ProbeMedia(run.path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "avi");
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "rawvideo");
    EXPECT_EQ(video->pixFmt, "bgra");
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(video->height, kHeight);
    EXPECT_EQ(video->frameRate, c.frameRate);
    EXPECT_EQ(video->frameCount, int64_t(c.sourceFrames.size()));
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codecName, "pcm_s16le");
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->sampleRate, 48000);

    const auto tags = qeltest::ReadPictureTags(run.path);
    ASSERT_TRUE(tags.ok) << tags.error;
    // Comparing the whole list checks order, repeats and dropped frames together; the frame count
    // above would not notice two frames that changed places.
    EXPECT_EQ(tags.Frames(), c.sourceFrames);

    const auto info = qeltest::RunMediaInfo(run.path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "AVI");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(c.sourceFrames.size()));
    // The leading "0" keeps std::stod from throwing when the field is empty: the value is then 0
    // and the comparison fails as a normal test failure. "25.000" becomes "025.000", which is
    // still 25.
    EXPECT_NEAR(std::stod("0" + info.Get("Video", "FrameRate")), c.aviRate, 0.001);
    EXPECT_EQ(info.Get("Audio", "Channel(s)"), "2");
    EXPECT_EQ(info.Get("Audio", "SamplingRate"), "48000");
    EXPECT_EQ(info.Get("Audio", "BitDepth"), "16");

    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_EQ(avi.Chunks("00db").size(), c.sourceFrames.size());
    // The index needs one entry for every chunk, audio included. In the loop below, 0x10 is the
    // AVI index flag for a key frame, which uncompressed pictures and PCM both carry.
    EXPECT_EQ(avi.index.size(), avi.chunks.size());
    for (const auto& e : avi.index) EXPECT_EQ(e.flags & 0x10, 0x10u) << e.id;
}

// The PCM the mix writer made for the same tracks, interleaved.
class Collector : public GenAudioExporter {
public:
    void WriteAudioData(const audioVitals_t& v, int32_t first, int32_t channel, char* data,
                        int32_t bytes) override {
        // The list of channels only grows, so samples from earlier calls stay and later blocks are
        // appended. The blocks of a channel must therefore arrive in playing order, as first is
        // not used to place them.
        if (m_channels.size() < size_t(v.numChannels)) m_channels.resize(size_t(v.numChannels));
        // Each sample is two bytes, low byte first: 0x34, 0x12 gives 0x1234. The bytes go through
        // uint8_t so that a low byte of 0x80 or more does not spread its sign into the high half.
        // A last odd byte is left out.
        for (int32_t k = 0; k + 1 < bytes; k += 2) {
            m_channels[size_t(channel)].push_back(
                int16_t(uint8_t(data[k]) | uint8_t(data[k + 1]) << 8));
        }
        (void)first;
    }
    int32_t MaxFifoSizeInSamplesToSet() override { return 0; }
    void AudioDataDone() override {}
    std::vector<int32_t> Interleaved() const {
        std::vector<int32_t> out;
        // The test for an empty list comes before m_channels[0] is read, so a run without data
        // gives an empty result. The length is that of channel 0; the other channels must hold at
        // least as many samples.
        for (size_t k = 0; !m_channels.empty() && k < m_channels[0].size(); ++k) {
            for (const auto& c : m_channels) out.push_back(c[k]);
        }
        return out;
    }

private:
    std::vector<std::vector<int16_t>> m_channels;
};

// Plays the group through a mixdown writer of its own at 48000 Hz stereo, the rate and channel
// count the exported file has by default. The writer holds a pointer to collector, and PlayAlone
// disposes of the writer before returning, so the collector outlives it.
std::vector<int32_t> MixWriterSamples(ATrackGroup* group, int32_t frames) {
    Collector collector;
    AConsumer* writer = CreateGenAudioMixdownExportWriter(
        group, kAudioExportFileGeneric, 0, frames, 0, nullptr, 48000, 2, &collector,
        AudioMixdownFormat_t(kMixdownStereo), false, true, 0);
    PlayAlone(group, writer, frames);
    return collector.Interleaved();
}

TEST(AviExportAudio, SamplesAreTheMixWritersBitForBit) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 8, 3);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    ASSERT_TRUE(run.Export(seq, 0, 8).IsEmpty());
    const auto decoded = qeltest::DecodeAudio(run.path, {}, 2);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.channels, 2);
    const std::vector<int32_t> expected = MixWriterSamples(seq, 8);
    // At 25 frames a second a frame lasts 48000 / 25 = 1920 samples, so 8 frames of 2 channels
    // give 30720 values. Checking this first keeps two empty lists from passing as equal.
    ASSERT_EQ(expected.size(), size_t(8 * 1920 * 2));
    EXPECT_EQ(decoded.samples, expected);
}

TEST(AviExportAudio, MonoGivesOneChannel) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 4, 2);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    // Set after SetDefaults, which leaves the channel choice alone. The sequence has two audio
    // tracks, so the single channel comes from this setting and not from the track count.
    run.setting.SetInt(AVIExportSettingKeys::kMono, 1);
    ASSERT_TRUE(run.Export(seq, 0, 4).IsEmpty());
    const auto probe = qeltest::ProbeMedia(run.path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("audio"), nullptr);
    EXPECT_EQ(probe.Stream("audio")->channels, 1);
    EXPECT_EQ(probe.Stream("audio")->SampleCount(), 4 * 1920);
}

// A track group without video media exports its audio alone.
TEST(AviExportAudio, WithoutVideoMediaTheFileHoldsAudioOnly) {
    SetProject(25.0);
    qeltest::SequenceBuilder b(ER_25);
    b.Audio(1).Clip(b.AudioMedia(5), 0, 5);
    const qeltest::Sequence seq = b.Build();
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    ASSERT_TRUE(run.Export(seq, 0, 5).IsEmpty());
    const auto probe = qeltest::ProbeMedia(run.path, {.frames = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Count("video"), 0);
    // This has to be an ASSERT, because the next line dereferences the audio stream.
    ASSERT_EQ(probe.Count("audio"), 1);
    EXPECT_EQ(probe.Stream("audio")->SampleCount(), 5 * 1920);
}

// Video turned off when no video track is chosen (every video track
// disabled, tracks chosen by their switches): the format is made again
// without video, so the file is an audio file, not one with an empty video
// stream.
TEST(AviExportAudio, VideoTurnedOffAfterTheFormatLeavesNoVideoStream) {
    SetProject(25.0);
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(kWidth, kHeight, 1);
    // The clip keeps its video media and only the track is switched off, unlike the test above,
    // where the sequence has no video track at all.
    b.Video(1).Clip(b.VideoMedia(4), 0, 4).Enabled(false);
    b.Audio(1).Clip(b.AudioMedia(4), 0, 4);
    const qeltest::Sequence seq = b.Build();
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    run.setting.SetTrackMode(true);
    ASSERT_TRUE(run.Export(seq, 0, 4).IsEmpty());
    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    ASSERT_EQ(avi.streams.size(), 1u);
    EXPECT_EQ(avi.streams[0].type, "auds");
    // The digits of a chunk id are the stream number. With the video stream gone the audio is
    // stream 0, so every chunk has to be 00wb; behind a video stream it would be 01wb.
    EXPECT_EQ(avi.Chunks("00wb").size(), avi.chunks.size());
    const auto probe = qeltest::ProbeMedia(run.path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Count("video"), 0);
}

TEST(AviExportVideo, MotionJpegDecodesToTheFrames) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 6, 0);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    run.setting.SetInt(AVIExportSettingKeys::kCodec, int32_t(FourCCLE("MJPG")));
    ASSERT_TRUE(run.Export(seq, 0, 6).IsEmpty());
    const auto probe = qeltest::ProbeMedia(run.path);
    ASSERT_TRUE(probe.ok) << probe.error;
    ASSERT_NE(probe.Stream("video"), nullptr);
    EXPECT_EQ(probe.Stream("video")->codecName, "mjpeg");
    EXPECT_EQ(probe.Stream("video")->frameCount, 6);
    EXPECT_EQ(probe.Count("audio"), 0);
    const auto tags = qeltest::ReadPictureTags(run.path);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), Iota(6));
    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    // Compressed pictures are stored as 00dc chunks, uncompressed ones as 00db, so the id shows
    // which way the frames were written.
    EXPECT_EQ(avi.Chunks("00dc").size(), 6u);
    EXPECT_EQ(avi.streams[0].compression, "MJPG");
}

// A compressor that does not start leaves the frames uncompressed; the file
// still plays.
TEST(AviExportVideo, FailedCompressionStartWritesBitmaps) {
    SetProject(25.0);
    const qeltest::Sequence seq = MakeSequence(ER_25, 3, 0);
    ExportRun run;
    SetDefaults(run.setting, 25.0);
    run.setting.SetInt(AVIExportSettingKeys::kCodec, int32_t(qelsim::kAviFailingCodec));
    ASSERT_TRUE(run.Export(seq, 0, 3).IsEmpty());
    const auto avi = qeltest::ReadAvi(run.path);
    ASSERT_TRUE(avi.ok) << avi.error;
    // The 00db id shows that the bitmaps were written as they are, although the setting asked for
    // a codec.
    EXPECT_EQ(avi.Chunks("00db").size(), 3u);
    const auto tags = qeltest::ReadPictureTags(run.path);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), Iota(3));
}

// The luma of the picture's brightest reference cell: video range stays
// 235 with the CCIR-levels flag and becomes 255 without it.
TEST(AviExportVideo, LevelsAreExpandedOnceUnlessKept) {
    // Both settings run over the same pictures. Going from 24 to 30 makes 8 * 30 / 24 = 10 AVI
    // frames from source frames 0, 1, 2, 3, 4, 4, 5, 6, 7, 7, so AVI frames 4 and 5 must match;
    // levels expanded a second time on the repeat would show as a difference there.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "expanded");
        SetProject(24.0);
        const qeltest::Sequence seq = MakeSequence(ER_24, 8, 0);
        ExportRun run;
        SetDefaults(run.setting, 30.0);  // repeats frame 4
        run.setting.SetInt(AVIExportSettingKeys::kCCIRLevels, keep ? 1 : 0);
        ASSERT_TRUE(run.Export(seq, 0, 8).IsEmpty());
        const auto avi = qeltest::ReadAvi(run.path);
        ASSERT_TRUE(avi.ok) << avi.error;
        const auto frames = avi.Chunks("00db");
        ASSERT_EQ(frames.size(), 10u);
        uint8_t brightest = 0;
        for (size_t i = 0; i < frames[0]->data.size(); ++i) {
            // Pixels are four bytes in the order B, G, R, A. Alpha is skipped, since an opaque 255
            // would hide the value looked for.
            if (i % 4 != 3) brightest = std::max(brightest, frames[0]->data[i]);  // not A
        }
        EXPECT_EQ(brightest, keep ? 235 : 255);
        // The repeat of frame 4 is the same bitmap as its first copy.
        EXPECT_EQ(frames[4]->data, frames[5]->data);
        for (const auto* f : frames) {
            uint8_t darkest = 255;
            // Steps over whole pixels and reads the blue byte alone, which equals the other two in
            // a grey or black area. Expansion takes 16 to 0 as it takes 235 to 255.
            for (size_t i = 0; i < f->data.size(); i += 4) darkest = std::min(darkest, f->data[i]);
            EXPECT_EQ(darkest, keep ? 16 : 0);
        }
    }
}

}  // namespace

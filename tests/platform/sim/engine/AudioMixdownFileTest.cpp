// The mix-down file writer: WAVE and AIFF files of the rate, size and channel
// count asked, read back by ffprobe and ffmpeg, their samples those of the
// engine's mix.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "engine/APlayContext.h"
#include "engine/AudioMixdownExport.h"
#include "qelsim/Engine.h"

#include "support/Probe.h"
#include "support/Process.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

// What the engine's generic mix writer hands on, interleaved little-endian.
class Collector : public GenAudioExporter {
public:
    void SetOutputDetails(const audioVitals_t& vitals) override { m_vitals = vitals; }
    // Takes one channel of a chunk per call and weaves it into m_chunk. Channel 0 opens a new
    // chunk sized from its own byte count, so the channels must come in ascending order and with
    // equal byte counts.
    void WriteAudioData(const audioVitals_t& vitals, int32_t, int32_t channel, char* data,
                        int32_t bytes) override {
        const int32_t size = vitals.bytesPerSample;
        if (channel == 0) m_chunk.assign(size_t(bytes) * vitals.numChannels, 0);
        for (int32_t k = 0; k < bytes / size; ++k) {
            for (int32_t b = 0; b < size; ++b) {
                // With two channels of 2 bytes, sample 3 of channel 1 starts at byte (3 * 2 + 1) *
                // 2 = 14. The byte order within a sample is kept.
                m_chunk[(size_t(k) * vitals.numChannels + channel) * size + b] =
                    data[size_t(k) * size + b];
            }
        }
        // The last channel completes the chunk; appending it sooner would leave zeros in place of
        // the channels still to come.
        if (channel == vitals.numChannels - 1) pcm += m_chunk;
    }
    int32_t MaxFifoSizeInSamplesToSet() override { return 1000; }
    void AudioDataDone() override {}

    std::string pcm;

private:
    audioVitals_t m_vitals;
    std::string m_chunk;
};

// Mixes the frames from start up to stop and returns the interleaved samples, the reference for
// those read back from the file. The parameter bytes is the size of one sample, not of the result.
std::string EngineMix(ATrackGroup* group, int32_t start, int32_t stop, int32_t rate,
                      int32_t bytes, AudioMixdownFormat_t format) {
    // Declared first so that it is destroyed last, as the writer is given its address.
    Collector collector;
    qelsim::Owned<AudioExportMixWriter> writer(CreateGenAudioMixdownExportWriter(
        group, kAudioExportFileGeneric, start, stop, 1, nullptr, rate, bytes, &collector, format,
        false, false, 0));
    // No count is passed with the list, so the null entry marks its end.
    AConsumer* consumers[] = {writer.get(), nullptr};
    qelsim::Owned<APlayContext> play(APlayContext::New(nullptr, consumers, 1.0));
    play->SetTrackGroup(group);
    play->SetPlayRange(start, stop - start, 0, 100);
    // The play advances by these calls, so pcm is complete once Step reports kPlayEnded.
    while (play->Step() != APlayContext::kPlayEnded) {
    }
    return collector.pcm;
}

struct MixCase {
    const char* name;
    AudioExportFileType type;
    int32_t rate;
    int32_t bits;
    // Holds an AudioMixdownFormat_t value and is cast back where the mix is made.
    uint8_t kind;
    int32_t channels;
    ExactEditRate_t editRate;
};

class MixdownFile : public testing::TestWithParam<MixCase> {};

TEST_P(MixdownFile, HoldsTheMixAtTheRateSizeAndChannelsAsked) {
    const MixCase& c = GetParam();
    TempDir dir;
    qeltest::SequenceBuilder b(c.editRate);
    // Each track plays its own media from source frame n. The tracks are 30 + 5 = 35 frames long,
    // and the range 3 to 28 lies within the clips, starting and ending inside them.
    for (int16_t n = 1; n <= 3; ++n) b.Audio(n).Clip(b.AudioMedia(40), n, 30).Filler(5);
    qeltest::Sequence seq = b.Build();
    const std::string path = dir / (std::string("mix.") + (c.type == kAudioExportFileWAVE ? "wav" : "aif"));
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPath(path.c_str());
    const int32_t start = 3, stop = 28;
    AudioMixdownExport(nullptr, seq, file.get(), c.type, start, stop, 1, c.rate, c.bits,
                       AudioMixdownFormat_t(c.kind), false, false, 0, nullptr, 0);

    const qeltest::ProbeResult probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, c.type == kAudioExportFileWAVE ? "wav" : "aiff");
    const qeltest::ProbedStream* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sampleRate, c.rate);
    EXPECT_EQ(audio->channels, c.channels);
    EXPECT_EQ(audio->codecName, std::string("pcm_s") + std::to_string(c.bits) +
                                    (c.type == kAudioExportFileWAVE ? "le" : "be"));
    const Rational r = TrueRationalFromExactEditRate(c.editRate);
    const double seconds = double(stop - start) * r.den / r.num;
    // 25 frames at 25 fps last one second. One sample period is allowed either way, as a range
    // need not end on a whole sample.
    EXPECT_NEAR(audio->duration, seconds, 1.0 / c.rate);
    const qeltest::MediaInfoReport info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("Audio", "Format"), "PCM");
    EXPECT_EQ(info.Get("Audio", "SamplingRate"), std::to_string(c.rate));
    EXPECT_EQ(info.Get("Audio", "Channel(s)"), std::to_string(c.channels));
    EXPECT_EQ(info.Get("Audio", "BitDepth"), std::to_string(c.bits));
    EXPECT_EQ(info.Get("Audio", "Format_Settings_Endianness"),
              c.type == kAudioExportFileWAVE ? "Little" : "Big");

    // Every sample as the engine mixes it.
    const std::string raw = dir / "mix.raw";
    // Rewrites the samples as headerless little-endian PCM of the same size, whichever byte order
    // the file uses, so that an AIFF can also be compared byte by byte with what Collector
    // gathered.
    ASSERT_EQ(qeltest::RunFfmpeg({"-i", path, "-f", c.bits == 16 ? "s16le" : "s24le", "-c:a",
                                  c.bits == 16 ? "pcm_s16le" : "pcm_s24le", raw}),
              "");
    const std::string expected =
        EngineMix(seq, start, stop, c.rate, c.bits / 8, AudioMixdownFormat_t(c.kind));
    const auto decoded = qeltest::ReadWholeFile<std::string>(raw);
    // Each end of the range is rounded to a sample on its own. At 24 fps and 44100 Hz frame 28
    // falls on sample 51450 and frame 3 on 5512.5, rounded to 5513, which leaves 45937; rounding
    // the 25 frames as one length would give 45938.
    const int64_t samples =
        std::llround(28.0 * c.rate * r.den / r.num) - std::llround(3.0 * c.rate * r.den / r.num);
    EXPECT_EQ(int64_t(decoded.size()), samples * c.channels * (c.bits / 8));
    ASSERT_EQ(decoded.size(), expected.size());
    // Compared as a bool, so that a mismatch does not print both binary strings.
    EXPECT_TRUE(decoded == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MixdownFile,
    testing::Values(MixCase{"WaveStereo16At25", kAudioExportFileWAVE, 48000, 16, kMixdownStereo, 2, ER_25},
                    MixCase{"AiffStereo24At2997", kAudioExportFileAIFF, 48000, 24, kMixdownStereo, 2, ER_29_97},
                    MixCase{"WaveMono24At24", kAudioExportFileWAVE, 44100, 24, kMixdownMono, 1, ER_24},
                    MixCase{"Aiff51At25", kAudioExportFileAIFF, 32000, 16, kMixdown51, 6, ER_25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MixdownFileRefusals, UnwritableTypesSizesAndFilesLeaveNoFile) {
    TempDir dir;
    qeltest::SequenceBuilder b(ER_25);
    b.Audio(1).Clip(b.AudioMedia(10), 0, 10);
    qeltest::Sequence seq = b.Build();
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPath((dir / "m.wav").c_str());
    // Yields the code of the error the export raises. The locator is captured by reference, so a
    // later SetPath applies to the next run.
    const auto run = [&](AudioExportFileType type, int32_t rate, int32_t bits) {
        return qeltest::RaisedCode([&] {
            AudioMixdownExport(nullptr, seq, file.get(), type, 0, 10, 1, rate, bits,
                               AudioMixdownFormat_t(kMixdownStereo), false, false, 0, nullptr, 0);
        });
    };
    // Each of the three calls has one bad argument, the type, the sample size or the rate, beside
    // values that work elsewhere in the tests.
    EXPECT_EQ(run(6, 48000, 16), "CORE_UNABLE_TO_DO");
    EXPECT_EQ(run(kAudioExportFileWAVE, 48000, 20), "CORE_UNABLE_TO_DO");
    EXPECT_EQ(run(kAudioExportFileWAVE, 0, 16), "CORE_UNABLE_TO_DO");
    EXPECT_FALSE(std::filesystem::exists(dir / "m.wav"));
    // The directory is not created here, so the arguments are good but the file cannot be opened,
    // which has an error code of its own.
    file->SetPath((dir.path() + "/missing/m.wav").c_str());
    EXPECT_EQ(run(kAudioExportFileWAVE, 48000, 16), "FILE_WRITE_FAILED");
    // Bytes per sample are taken as such.
    file->SetPath((dir / "m.wav").c_str());
    EXPECT_EQ(run(kAudioExportFileWAVE, 48000, 3), "");
    EXPECT_EQ(qeltest::ProbeMedia(dir / "m.wav").Stream("audio")->codecName, "pcm_s24le");
}

}  // namespace

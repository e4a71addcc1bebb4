/*
 * Feeds PCM to the Layer II audio exporter, directly or through a played sequence, and checks the
 * coded frames, the formats given to the codec and the behaviour after a failure. Samples arrive
 * one channel at a time and gather until the channels hold the same amount; whole frames of 1152
 * samples then go through the codec to the output handler, which records them here. The first
 * write opens the codec and AudioDataDone flushes it. An error sticks: later writes raise it again
 * and the end sends nothing. Codec faults are scripted by call number before the write they should
 * hit.
 */
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AudioMixdownWriter.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Codec.h"
#include "qelsim/Engine.h"
#include "qelsim/Media.h"
#include "qelsim/Nux.h"

#include "ImportExport/MpegExport/MPEGAudioExporter.h"
#include "codec/MPEG1L2Codec.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kFrame = MPEG1L2AudioExporter::kSamplesPerFrame;

// Keeps each coded frame with its progress figures; optionally appends them
// to a file and fails at the nth frame, as a full disk would.
class RecordingHandler : public MPEG1L2AudioExporterOutputHandler {
public:
    void OutputData(const uint8_t* data, uint32_t n, uint32_t done, uint32_t total) override {
        // Checked before anything is recorded, so the failing frame leaves no entry: failAt = 3
        // stops with two frames kept. The count does not grow either, so another call would fail
        // in the same way. The unary plus raises the error.
        if (failAt != 0 && frames.size() + 1 == failAt) +XError("FILE_WRITE_FAILED");
        // The bytes are copied, since the buffer belongs to the caller. The flush hands over n =
        // 0, which adds an empty frame and keeps frames and progress in step.
        frames.emplace_back(data, data + n);
        progress.emplace_back(done, total);
        if (file.is_open()) file.write(reinterpret_cast<const char*>(data), n);
    }
    // Leaves out the empty entry that the flush adds; frames.size() includes it.
    size_t CodedFrames() const {
        size_t count = 0;
        for (const Bytes& f : frames) count += f.empty() ? 0 : 1;
        return count;
    }

    std::vector<Bytes> frames;
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    std::ofstream file;
    size_t failAt = 0;  // 1-based; 0 never
};

// Hands the PCM on to the exporter and keeps a copy of it.
class TeeExporter : public GenAudioExporter {
public:
    explicit TeeExporter(GenAudioExporter& target) : m_target(target) {}
    void SetOutputDetails(const audioVitals_t& v) override { m_target.SetOutputDetails(v); }
    void WriteAudioData(const audioVitals_t& v, int32_t first, int32_t channel, char* data,
                        int32_t bytes) override {
        // Copied before the target sees the samples, so the copy holds what the engine sent even
        // when the target raises an error.
        copy.WriteAudioData(v, first, channel, data, bytes);
        m_target.WriteAudioData(v, first, channel, data, bytes);
    }
    int32_t MaxFifoSizeInSamplesToSet() override { return m_target.MaxFifoSizeInSamplesToSet(); }
    void AudioDataDone() override { m_target.AudioDataDone(); }
    qeltest::RecordingAudioExporter copy;

private:
    // Not owned: the target has to outlive the tee.
    GenAudioExporter& m_target;
};

audioVitals_t Vitals(int32_t rate = 48000, int32_t channels = 2, int32_t bytes = 2) {
    audioVitals_t v;
    v.bytesPerSample = bytes;
    v.sampleRate = rate;
    v.numChannels = channels;
    return v;
}

// Amplitude of the component at `frequency` (a whole number of cycles in the
// samples), as 2 |X(f)| / N.
double Amplitude(const std::vector<int32_t>& s, size_t first, size_t n, double frequency,
                 int rate) {
    double re = 0, im = 0;
    for (size_t k = 0; k < n; ++k) {
        const double phase = 2 * std::numbers::pi * frequency * double(k) / rate;
        re += s[first + k] * std::cos(phase);
        im -= s[first + k] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(n);
}

double Rms(const std::vector<int32_t>& s, size_t first, size_t n) {
    double sum = 0;
    // The cast comes before the multiplication, because the product of two 32-bit samples can
    // overflow int. n must not be 0.
    for (size_t k = 0; k < n; ++k) sum += double(s[first + k]) * s[first + k];
    return std::sqrt(sum / double(n));
}

class MPEG1L2AudioExporterTest : public testing::Test {
protected:
    // n samples of channel c: a ramp that tells samples apart.
    Bytes Pcm(int32_t channel, uint32_t n, int32_t bytes = 2) {
        Bytes out(size_t(n) * bytes);
        for (uint32_t i = 0; i < n; ++i) {
            // Channel 1 starts at 1000, so its sample 1 is 1007. The mask keeps values from 0 to
            // 16,383: sample 2341 of channel 0 would be 16,387 and wraps to 3.
            const auto v = static_cast<int16_t>((i * 7 + channel * 1000) & 0x3FFF);
            for (int32_t b = 0; b < bytes; ++b) {
                // Puts the 16-bit value into the top two bytes, low byte first, with zeros below.
                // 1007 is 0x03EF: it becomes EF 03 in two bytes, 00 00 EF 03 in four, and 03 alone
                // in one, where just the high byte fits.
                out[i * bytes + b] = uint8_t(b < bytes - 2 ? 0 : v >> (8 * (b - (bytes - 2))));
            }
        }
        return out;
    }
    // Takes the bytes by value because the exporter wants a pointer to writable data. The
    // first-sample argument is 0 on each call, later pieces included, so the tests rely on the
    // exporter appending by its own fill.
    void Write(MPEG1L2AudioExporter& e, int32_t channel, Bytes bytes,
               const audioVitals_t& v = Vitals()) {
        e.WriteAudioData(v, 0, channel, reinterpret_cast<char*>(bytes.data()),
                         int32_t(bytes.size()));
    }

    RecordingHandler m_handler;
};

// --- the HDV case, read back by the peers ------------------------------------------

TEST_F(MPEG1L2AudioExporterTest, PlayOfAToneWritesALayerIIFileThatThePeersReadAsTheTone) {
    constexpr int32_t kFrames = 50;  // two seconds at 25 fps
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(kFrames, 2);
    TempDir dir;
    const std::string path = dir / "export.mpa";
    m_handler.file.open(path, std::ios::binary);

    MPEG1L2AudioExporter exporter(&m_handler);
    exporter.SetTotalSamples(2 * 48000);
    // The tee sits between the engine and the exporter, so the decoded file can be compared with
    // the samples that really went in.
    TeeExporter tee(exporter);
    qelsim::Owned<AConsumer> writer(CreateGenAudioMixdownExportWriter(
        seq, kAudioExportFileGeneric, 0, kFrames, 0, nullptr, 48000, 2, &tee,
        AudioMixdownFormat_t(kMixdownStereo), false, false, 0));
    qeltest::PlayRange(seq, {writer.get()}, 0, kFrames);
    m_handler.file.close();

    // 96,000 samples make 83 whole frames; the flush adds nothing.
    constexpr size_t kCoded = 96000 / kFrame;
    // 83 frames of 1152 are 95,616 samples; the last 384 fall short of a frame and are dropped.
    ASSERT_EQ(m_handler.CodedFrames(), kCoded);
    EXPECT_EQ(exporter.SamplesEncoded(), kCoded * kFrame);
    for (size_t i = 0; i < kCoded; ++i) {
        // 384 kbit/s at 48 kHz: 1152 bytes, CRC-protected stereo, "original".
        ASSERT_EQ(m_handler.frames[i].size(), 1152u) << i;
        EXPECT_EQ(Bytes(m_handler.frames[i].begin(), m_handler.frames[i].begin() + 4),
                  (Bytes{0xFF, 0xFC, 0xE4, 0x04}))
            << i;
        // The first figure is what had been coded before this frame: frame 0 reports 0 and frame 2
        // reports 2304.
        EXPECT_EQ(m_handler.progress[i], std::make_pair(uint32_t(i * kFrame), 96000u));
    }

    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codecName, "mp2");
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_EQ(audio->bitRate, 384000);
    EXPECT_NEAR(audio->duration, kCoded * kFrame / 48000.0, 0.03);
    EXPECT_EQ(audio->frameCount, int64_t(kCoded));

    const auto decoded = qeltest::DecodeAudio(path, {}, 2);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.channels, 2);
    // The window below ends at 4608 + 30,720 = 35,328, so this check keeps the measurements inside
    // the decoded samples.
    ASSERT_GE(decoded.FrameCount(), 40000u);
    // A window past the codec's delay, a whole number of cycles of every tone.
    const size_t first = 4 * kFrame;
    // 30,720 samples are 0.64 s, so a tone has a whole number of cycles when its frequency is a
    // multiple of 48000 / 30720 = 1.5625 Hz. With broken cycles one tone would leak into the
    // other's measurement.
    const size_t n = 1536 * 20;
    std::vector<double> frequency(2);
    for (int c = 0; c < 2; ++c) {
        // Finds out from the PCM which source tone each channel carries, so the test does not
        // depend on how the builder assigns tones to tracks.
        const auto origin = qelsim::LocateTone(tee.copy.channels[c].data(), 512, 48000, 2);
        ASSERT_TRUE(origin) << c;
        frequency[c] = qelsim::ToneFrequency(origin->sourceId, origin->channel);
    }
    // With equal tones the check for sound from the other channel would measure the channel's own
    // tone.
    ASSERT_NE(frequency[0], frequency[1]);
    for (int c = 0; c < 2; ++c) {
        const auto out = decoded.Channel(c);
        const double in = Amplitude(tee.copy.channels[c], first, n, frequency[c], 48000);
        EXPECT_NEAR(Amplitude(out, first, n, frequency[c], 48000), in, 0.05 * in) << c;
        // Its own tone only: the other channel's is not in it.
        EXPECT_LT(Amplitude(out, first, n, frequency[1 - c], 48000), 0.01 * in) << c;
        // RMS takes in the whole signal, so noise or distortion that a measurement at one
        // frequency misses can show up here.
        EXPECT_NEAR(Rms(out, first, n), Rms(tee.copy.channels[c], first, n), 0.05 * in) << c;
    }
}

// --- gathering samples into frames --------------------------------------------------

TEST_F(MPEG1L2AudioExporterTest, NothingIsCodedUntilTheSecondChannelHasTheSameFill) {
    MPEG1L2AudioExporter exporter(&m_handler);
    Write(exporter, 0, Pcm(0, 2 * kFrame));
    EXPECT_TRUE(m_handler.frames.empty());
    EXPECT_EQ(exporter.PendingBytes(0), 2 * kFrame * 2);
    // Both channels now hold a whole frame, but the fills differ, two frames against one, and that
    // alone holds back the coding.
    Write(exporter, 1, Pcm(1, kFrame));
    EXPECT_TRUE(m_handler.frames.empty());
    Write(exporter, 1, Pcm(1, kFrame));
    EXPECT_EQ(m_handler.CodedFrames(), 2u);
    EXPECT_EQ(exporter.PendingBytes(0), 0u);
    EXPECT_EQ(exporter.PendingBytes(1), 0u);
}

TEST_F(MPEG1L2AudioExporterTest, SamplesShortOfAFrameWaitAtTheBufferStartsForTheNextCall) {
    MPEG1L2AudioExporter exporter(&m_handler);
    Write(exporter, 0, Pcm(0, 2500));
    Write(exporter, 1, Pcm(1, 2500));
    EXPECT_EQ(m_handler.CodedFrames(), 2u);
    EXPECT_EQ(exporter.SamplesEncoded(), 2304u);
    EXPECT_EQ(exporter.PendingBytes(0), 392u);
    EXPECT_EQ(exporter.PendingBytes(1), 392u);

    // The 196 waiting samples and 956 more make the third frame: the same
    // stream as 3456 samples at once.
    Write(exporter, 0, Pcm(0, 956));
    Write(exporter, 1, Pcm(1, 956));
    EXPECT_EQ(m_handler.CodedFrames(), 3u);
    EXPECT_EQ(exporter.PendingBytes(0), 0u);
}

TEST_F(MPEG1L2AudioExporterTest, AudioDataDoneFlushesButCodesNoSamplesShortOfAFrame) {
    MPEG1L2AudioExporter exporter(&m_handler);
    exporter.SetTotalSamples(1500);
    // 1500 samples are one frame and 348 over. The 348 are dropped at the end, so the progress
    // stays at 1152 of 1500.
    Write(exporter, 0, Pcm(0, 1500));
    Write(exporter, 1, Pcm(1, 1500));
    ASSERT_EQ(m_handler.frames.size(), 1u);
    // Read before the flush, which is itself one more encode call, though it yields no data.
    const uint32_t encodes = qelsim::NuxCallCount(qelsim::NuxCall::CodecEncode);
    exporter.AudioDataDone();
    EXPECT_EQ(qelsim::NuxCallCount(qelsim::NuxCall::CodecEncode), encodes + 1);
    ASSERT_EQ(m_handler.frames.size(), 2u);
    EXPECT_TRUE(m_handler.frames[1].empty());
    EXPECT_EQ(m_handler.progress[1], std::make_pair(1152u, 1500u));
    EXPECT_EQ(exporter.SamplesEncoded(), 1152u);
}

TEST_F(MPEG1L2AudioExporterTest, AudioDataDoneWithoutAudioDoesNothing) {
    MPEG1L2AudioExporter exporter(&m_handler);
    exporter.AudioDataDone();
    EXPECT_TRUE(m_handler.frames.empty());
    // The codec is opened by the first write, so an export without audio does not touch it.
    EXPECT_EQ(qelsim::NuxCallCount(qelsim::NuxCall::CodecOpen), 0u);
}

TEST_F(MPEG1L2AudioExporterTest, OneChannelIsCodedAsASingleChannelStream) {
    MPEG1L2AudioExporter exporter(&m_handler);
    // With one channel there is no second fill to wait for, so the full frame is coded at once. At
    // 192,000 bit/s it lasts 0.024 s, which is 4608 bits or 576 bytes.
    Write(exporter, 0, Pcm(0, kFrame), Vitals(48000, 1));
    ASSERT_EQ(m_handler.CodedFrames(), 1u);
    ASSERT_EQ(m_handler.frames[0].size(), 576u);  // 192 kbit/s
    EXPECT_EQ(m_handler.frames[0][3] >> 6, 3);    // single channel
}

TEST_F(MPEG1L2AudioExporterTest, ExporterAsksTheEngineForChunksOfOneFrame) {
    MPEG1L2AudioExporter exporter(&m_handler);
    EXPECT_EQ(exporter.MaxFifoSizeInSamplesToSet(), 1152);
    EXPECT_TRUE(exporter.ShouldContinueProcessingSample());
}

// --- the codec's formats -----------------------------------------------------------

struct FormatCase {
    int32_t rate, channels, bytes;
    // largestFrame is the bit rate times 1152 / rate / 8, rounded up: 1253.9 gives 1254 at 44,100
    // Hz, and 1153.2 gives 1154 at 47,952 Hz. That last rate keeps its own frame size although its
    // flag is that of 48 kHz.
    uint32_t rateFlag, channelFlag, sampleFormat, bitRate, largestFrame;
};

TEST_F(MPEG1L2AudioExporterTest, CodecIsOpenedWithTheFormatsOfTheAudio) {
    const std::string bitRate = NUXUIDToString(CodecAttr_BitRate);
    const std::string largest = NUXUIDToString(CodecAttr_LargestFrameBytes);
    const std::string sampleFormat = NUXUIDToString(CodecAttr_SampleFormat);
    for (const FormatCase& c : std::vector<FormatCase>{
             {48000, 2, 2, 0x80, 0x1, 16, 384000, 1152},
             {44100, 2, 2, 0x40, 0x1, 16, 384000, 1254},
             {32000, 2, 4, 0x20, 0x1, 256, 384000, 1728},
             {48000, 1, 1, 0x80, 0x8, 128, 192000, 576},
             {47952, 2, 2, 0x80, 0x1, 16, 384000, 1154},  // pulled down: coded as 48 kHz
         }) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch, " << c.bytes);
        RecordingHandler handler;
        MPEG1L2AudioExporter exporter(&handler);
        const audioVitals_t v = Vitals(c.rate, c.channels, c.bytes);
        for (int32_t ch = 0; ch < c.channels; ++ch)
            Write(exporter, ch, Pcm(ch, kFrame, c.bytes), v);
        EXPECT_EQ(handler.CodedFrames(), 1u);

        const auto open = qelsim::LastCodecOpen();
        ASSERT_TRUE(open);
        EXPECT_EQ(open->output.settings, (std::vector<uint32_t>{1, 2, 2, 4}));
        EXPECT_TRUE(open->input.settings.empty());
        // Input and output carry the same rate and channel flags, so the codec is asked neither to
        // resample nor to mix channels.
        EXPECT_EQ(open->input.sampleRateFlags, c.rateFlag);
        EXPECT_EQ(open->output.sampleRateFlags, c.rateFlag);
        EXPECT_EQ(open->input.channelFlags, c.channelFlag);
        EXPECT_EQ(open->output.channelFlags, c.channelFlag);
        EXPECT_EQ(open->input.attributes.at(sampleFormat), c.sampleFormat);
        EXPECT_EQ(open->output.attributes.at(bitRate), c.bitRate);
        EXPECT_EQ(open->output.attributes.at(largest), c.largestFrame);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_Emphasis)), 0xFFFFFFFFu);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_Padding)), 0xFFFFFFFFu);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_Original)), 1u);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_ErrorProtection)), 1u);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_CodingBits)), 16u);
        EXPECT_EQ(open->output.attributes.at(NUXUIDToString(CodecAttr_SamplesPerFrame)), 1152u);
    }
}

TEST_F(MPEG1L2AudioExporterTest, TwentyFourKilohertzHasItsOwnFlagThoughNoEngineClock) {
    MPEG1L2AudioExporter exporter(&m_handler);
    // Layer II at 24 kHz has no 384 kbit/s: the codec refuses it.
    EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, 16), Vitals(24000)); }),
              "MPEG1L2AudioExporter::Could not open the audio codec");
    // The refused attempt is recorded too, which lets the test see the flag it was given. Sixteen
    // samples were enough to cause it, since the codec opens on the first write and not on the
    // first full frame.
    const auto open = qelsim::LastCodecOpen();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->output.sampleRateFlags, 0x10u);
}

TEST_F(MPEG1L2AudioExporterTest, AudioTheCodecCannotTakeIsRefusedWithItsText) {
    for (const auto& [v, text] : std::vector<std::pair<audioVitals_t, std::string>>{
             {Vitals(12345), "MPEG1L2AudioExporter::invalid clock rate"},
             {Vitals(88200), "MPEG1L2AudioExporter::invalid clock rate"},
             {Vitals(48000, 2, 3), "MPEG1L2AudioExporter::invalid bytes per sample"},
             {Vitals(48000, 6), "MPEG1L2AudioExporter::invalid number of channels"},
             {Vitals(48000, 0), "MPEG1L2AudioExporter::invalid number of channels"},
         }) {
        // A new exporter for each case, because an error stays with the one that raised it.
        RecordingHandler handler;
        MPEG1L2AudioExporter exporter(&handler);
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, kFrame), v); }), text);
        EXPECT_TRUE(handler.frames.empty());
    }
}

// --- failures ----------------------------------------------------------------------

TEST_F(MPEG1L2AudioExporterTest, MissingCodecComponentsGiveTheirTextsAndNoOutput) {
    // Listed in the order in which the components are created: creation number k + 1 is made to
    // fail and texts[k] must come out. If the exporter creates them in another order, this list
    // has to follow.
    const std::vector<std::string> texts{
        "MPEG1L2AudioExporter::Could not create uncompressed data format",
        "MPEG1L2AudioExporter::Could not create compressed data format",
        "MPEG1L2AudioExporter::Could not create input buffer descriptor",
        "MPEG1L2AudioExporter::Could not create output buffer descriptor",
        "MPEG1L2AudioExporter::Could not create the audio codec",
    };
    const int32_t live = qelsim::NuxLiveObjects();
    for (size_t k = 0; k < texts.size(); ++k) {
        qelsim::ScriptNuxCall(qelsim::NuxCall::CreateComponent, uint32_t(k + 1),
                              NUX_E_CLASS_NOT_REGISTERED);
        {
            // The inner block destroys the exporter before the live components are counted; until
            // then it may hold those made before the failure.
            RecordingHandler handler;
            MPEG1L2AudioExporter exporter(&handler);
            EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, kFrame)); }), texts[k]);
            // The stream stays broken: later calls raise the same, and the end
            // codes nothing.
            EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 1, Pcm(1, kFrame)); }), texts[k]);
            exporter.AudioDataDone();
            EXPECT_TRUE(handler.frames.empty());
        }
        EXPECT_EQ(qelsim::NuxLiveObjects(), live) << "components left after " << texts[k];
    }
    qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 1, NUX_E_FAIL);
    MPEG1L2AudioExporter exporter(&m_handler);
    EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, kFrame)); }),
              "MPEG1L2AudioExporter::Could not get the component factory");
}

TEST_F(MPEG1L2AudioExporterTest, FailedOpenOrEncodeOfTheCodecStopsTheStream) {
    {
        qelsim::ScriptNuxCall(qelsim::NuxCall::CodecOpen, 1, NUX_E_FAIL);
        MPEG1L2AudioExporter exporter(&m_handler);
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, kFrame)); }),
                  "MPEG1L2AudioExporter::Could not open the audio codec");
    }
    // The write to channel 1 brings both fills to three frames and starts the coding: the first
    // frame goes out and the second fails. That leaves one frame recorded, and the end adds none.
    qelsim::ScriptNuxCall(qelsim::NuxCall::CodecEncode, 2, NUX_E_FAIL);
    MPEG1L2AudioExporter exporter(&m_handler);
    Write(exporter, 0, Pcm(0, 3 * kFrame));
    EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 1, Pcm(1, 3 * kFrame)); }),
              "MPEG1L2AudioExporter::Could not encode the audio");
    EXPECT_EQ(m_handler.frames.size(), 1u);
    exporter.AudioDataDone();
    EXPECT_EQ(m_handler.frames.size(), 1u);
}

TEST_F(MPEG1L2AudioExporterTest, FailedWriteEndsThePlayWithItsErrorAndNothingFollowsIt) {
    // Ten frames at 25 fps are 19,200 samples, enough for 16 coded frames, so the failure at the
    // third falls well inside the play.
    constexpr int32_t kFrames = 10;
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(kFrames, 2);
    m_handler.failAt = 3;
    MPEG1L2AudioExporter exporter(&m_handler);
    qelsim::Owned<AConsumer> writer(CreateGenAudioMixdownExportWriter(
        seq, kAudioExportFileGeneric, 0, kFrames, 0, nullptr, 48000, 2, &exporter,
        AudioMixdownFormat_t(kMixdownStereo), false, false, 0));
    EXPECT_EQ(qeltest::RaisedCode([&] { qeltest::PlayRange(seq, {writer.get()}, 0, kFrames); }),
              "FILE_WRITE_FAILED");
    EXPECT_EQ(m_handler.frames.size(), 2u);
    // Whatever the caller does next, the broken stream gets no more frames.
    EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Pcm(0, kFrame)); }),
              "FILE_WRITE_FAILED");
    exporter.AudioDataDone();
    EXPECT_EQ(m_handler.frames.size(), 2u);
}

TEST_F(MPEG1L2AudioExporterTest, CallsOutsideTheBuffersOrTheChannelsAreRefused) {
    {
        MPEG1L2AudioExporter exporter(&m_handler);
        // Channel 1 alone fills its buffer: one more byte is refused, not written
        // past the end.
        Write(exporter, 0, Bytes(MPEG1L2AudioExporter::kChannelBufferBytes));
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 0, Bytes(2)); }), "CORE_UNABLE_TO_DO");
    }
    for (int32_t channel : {-1, 2}) {
        MPEG1L2AudioExporter exporter(&m_handler);
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, channel, Pcm(0, 4)); }),
                  "CORE_UNABLE_TO_DO");
    }
    {
        MPEG1L2AudioExporter exporter(&m_handler);
        // The first write sets the format of the stream, so channel 1 is out of range once a
        // one-channel stream has begun.
        Write(exporter, 0, Pcm(0, 4), Vitals(48000, 1));
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 1, Pcm(1, 4), Vitals(48000, 1)); }),
                  "CORE_UNABLE_TO_DO");
    }
    {
        MPEG1L2AudioExporter exporter(&m_handler);
        // The rate may not change once the stream has begun; the codec is already open for 48 kHz.
        Write(exporter, 0, Pcm(0, 4));
        EXPECT_EQ(qeltest::RaisedCode([&] { Write(exporter, 1, Pcm(1, 4), Vitals(44100)); }),
                  "CORE_UNABLE_TO_DO");
    }
    EXPECT_TRUE(m_handler.frames.empty());
}

TEST_F(MPEG1L2AudioExporterTest, ExporterGivesBackEveryComponentItMade) {
    // Baselines rather than zero, as components made elsewhere in the process may still be alive.
    const int32_t live = qelsim::NuxLiveObjects();
    const uint32_t hostRefs = qelsim::NuxHostReferences();
    {
        MPEG1L2AudioExporter exporter(&m_handler);
        Write(exporter, 0, Pcm(0, kFrame));
        Write(exporter, 1, Pcm(1, kFrame));
        // Shows that the exporter does hold components while it lives; without it the equal counts
        // below would prove nothing.
        EXPECT_GT(qelsim::NuxLiveObjects(), live);
    }
    EXPECT_EQ(qelsim::NuxLiveObjects(), live);
    EXPECT_EQ(qelsim::NuxHostReferences(), hostRefs);
}

}  // namespace

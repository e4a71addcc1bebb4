// The multiplexer on its own: the 48 kHz cadence, when a frame's audio is
// there, the sound of each package (the format's channels in order, silence
// where the engine gave none, padding where its audio ended early, engine
// channels beyond the format dropped) and a frame whose ANC never came.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"
#include "XdcamExportRun.h"
#include "support/RaisedCode.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;

// Keeps every byte in memory.
class MemoryWriter : public ExportWriter {
public:
    // Answers the total held so far, not the size of this write: after writes of 100 and 50 bytes
    // the second gives 150.
    int64_t Write(const void* data, int32_t count) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return int64_t(bytes.size());
    }
    void CloseAndDelete() override { bytes.clear(); }
    const char16_t* GetPath() const override { return u"memory"; }
    // The largest value, so free space never looks short to the multiplexer.
    uint32_t GetFreeSpace() const override { return 0xFFFFFFFF; }
    int64_t GetBytesWritten() const override { return int64_t(bytes.size()); }
    void Finish() override {}
    std::vector<uint8_t> bytes;
};

XdcamExportSetting Setting(uint32_t vcid) {
    return XdcamExportSetting(vcid, 16, false, false, false, false, 0, false, false, false, 0, 0);
}

// A DV Mux at 29.97 with `formatChannels` channels over `engineChannels`
// engine channels of 16-bit audio.
struct DvMux {
    // The comma expression selects the project before the composition is built, ahead of all other
    // members. The format's channel count goes to the composition and the Mux, the engine's only
    // into the vitals, so a test can make the two differ.
    DvMux(uint32_t formatChannels, int32_t engineChannels, double rate = 29.97)
        : composition((xdcamtest::UseProject(xdcamtest::kNtsc), mxftest::DvComposition(formatChannels, 4))),
          encoder(mxf::CreateXdcamEncoder(&composition, false)),
          setting(Setting(140)),
          mux(encoder.get(), rate, &setting, &writer, int32_t(formatChannels)) {
        vitals.bytesPerSample = 2;
        vitals.sampleRate = 48000;
        vitals.numChannels = engineChannels;
    }
    // `samples` of value channel + 1 (+ 100 x chunk) on every engine channel.
    void Deliver(uint32_t samples, int16_t chunk = 0) {
        for (int32_t c = 0; c < vitals.numChannels; ++c) {
            std::vector<int16_t> pcm(samples, int16_t(c + 1 + 100 * chunk));
            mux.SetAudioVitals(vitals);
            // The size is in bytes, two per 16-bit sample, while Deliver counts samples per
            // channel.
            mux.WriteAudio(reinterpret_cast<const uint8_t*>(pcm.data()), samples * 2, c);
        }
    }
    // The sound elements written: per element its number and samples.
    std::vector<std::pair<int, std::vector<int16_t>>> Elements() const {
        std::vector<std::pair<int, std::vector<int16_t>>> out;
        for (const auto& k : mxftest::ParseKLVs(writer.bytes.data(), writer.bytes.size())) {
            if (k.key[12] != 0x16) continue;  // DV sound elements
            std::vector<int16_t> s(k.length / 2);
            for (size_t i = 0; i < s.size(); ++i) {
                // Samples are stored low byte first: the bytes 02 01 give 258.
                s[i] = int16_t(k.value[2 * i] | k.value[2 * i + 1] << 8);
            }
            out.emplace_back(k.key[15], std::move(s));
        }
        return out;
    }

    // Members are built in the order declared, which must hold: the encoder takes the
    // composition's address, and the Mux those of the encoder, the setting and the writer. For the
    // same reason a DvMux must not be copied or moved.
    NvMxfComposition composition;
    std::unique_ptr<mxf::Encode> encoder;
    XdcamExportSetting setting;
    MemoryWriter writer;
    Mux mux;
    audioVitals_t vitals{};
};

// Five frames at 29.97 last 5 x 1001 / 30000 s, which is 8008 samples: three frames of 1602 and
// two of 1601. At 59.94 it is 4004, four of 801 and one of 800. The sixth frame shows the pattern
// starting again.
TEST(Mux, CountsTheSamplesOfEachFrameByTheFiveFrameCadence) {
    const std::vector<std::pair<double, std::vector<uint32_t>>> cases = {
        {29.97, {1602, 1601, 1602, 1601, 1602, 1602}},
        {59.94, {801, 801, 800, 801, 801, 801}},
        {25, {1920, 1920, 1920, 1920, 1920, 1920}},
        {23.976, {2002, 2002, 2002, 2002, 2002, 2002}},
        {50, {960, 960, 960, 960, 960, 960}},
    };
    for (const auto& [rate, samples] : cases) {
        DvMux m(2, 2, rate);
        std::vector<uint32_t> got;
        for (int32_t f = 0; f < 6; ++f) got.push_back(m.mux.GetNumAudioSamplesForFrame(f));
        EXPECT_EQ(got, samples) << rate;
    }
    DvMux odd(2, 2, 15);
    EXPECT_EQ(qeltest::RaisedCode([&] { odd.mux.GetNumAudioSamplesForFrame(0); }),
              "Mux::GetNumAudioSamplesForFrame: not implemented");
}

TEST(Mux, ReleasesAFrameOnlyWhenEveryChannelHoldsTwoFramesAhead) {
    DvMux m(2, 2);
    EXPECT_FALSE(m.mux.IsFrameReady(0));
    // 3205 samples per channel, one short of the 3206 that release frame 0.
    m.Deliver(2 * 1603 - 1);
    EXPECT_FALSE(m.mux.IsFrameReady(0));
    m.Deliver(1);
    EXPECT_TRUE(m.mux.IsFrameReady(0));
    EXPECT_FALSE(m.mux.IsFrameReady(1));  // (1 + 2) x 1602 needed
    // One channel short holds the frame back.
    std::vector<int16_t> pcm(4000, 0);
    // Channel 0 now holds 7206 samples but channel 1 still 3206, so the fullest channel does not
    // decide.
    m.mux.WriteAudio(reinterpret_cast<const uint8_t*>(pcm.data()), 8000, 0);
    EXPECT_FALSE(m.mux.IsFrameReady(1));
    m.mux.SetAudioComplete();
    // Frame 3 lies wholly past the delivered audio of channel 1, yet once the audio is complete
    // there is nothing left to wait for.
    EXPECT_TRUE(m.mux.IsFrameReady(3));
    EXPECT_TRUE(m.mux.CanAcceptAudio());
}

TEST(Mux, HoldsTheEngineBackWhileARingIsLessThanThirtyPercentFree) {
    DvMux m(2, 2);
    // One percent of a ring, whose size is in bytes, as 16-bit samples. Nothing is drained here,
    // so 69 percent filled leaves 31 free and is accepted, and 71 leaves 29 and is refused.
    // Staying a percent off the limit keeps the rounding of the division from mattering.
    const uint32_t percent = kMuxAudioRingSize / 2 / 100;  // samples
    m.Deliver(69 * percent);
    EXPECT_TRUE(m.mux.CanAcceptAudio());
    m.Deliver(2 * percent);
    EXPECT_FALSE(m.mux.CanAcceptAudio());
}

// Four format channels over two engine channels must give the values 1, 2, 0, 0. The silent
// elements are still written at full length, so each package holds the same number of elements.
TEST(Mux, WritesTheFormatsChannelsInOrderWithSilenceWhereTheEngineGaveNone) {
    DvMux m(4, 2);
    m.Deliver(8000);
    m.mux.WriteSoundElements(0, 4);
    const auto elements = m.Elements();
    ASSERT_EQ(elements.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(elements[size_t(i)].first, i);
        EXPECT_EQ(elements[size_t(i)].second,
                  std::vector<int16_t>(1602, int16_t(i < 2 ? i + 1 : 0)));
    }
}

TEST(Mux, DropsEngineChannelsBeyondTheFormatsCount) {
    DvMux m(2, 4);
    m.Deliver(8000);
    // The two engine channels beyond the format do not hold the frame back.
    EXPECT_TRUE(m.mux.IsFrameReady(0));
    m.mux.WriteSoundElements(0, 4);
    const auto elements = m.Elements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].second, std::vector<int16_t>(1602, 2));
}

TEST(Mux, PadsEveryFrameWithSilenceOnceTheAudioEndedEarly) {
    DvMux m(2, 2);
    // 2402 samples: frame 0 takes 1602, frame 1 gets the last 800 and 801 of silence, and frame 2
    // is silence throughout.
    m.Deliver(1602 + 800);
    m.mux.SetAudioComplete();
    for (int32_t f = 0; f < 3; ++f) m.mux.WriteSoundElements(f, 4);
    const auto elements = m.Elements();
    ASSERT_EQ(elements.size(), 6u);
    std::vector<int16_t> second(1601, 0);
    std::fill(second.begin(), second.begin() + 800, int16_t(1));
    // Each frame writes two elements, so 0, 2 and 4 are channel 0 of frames 0, 1 and 2, whose
    // samples have the value 1.
    EXPECT_EQ(elements[0].second, std::vector<int16_t>(1602, 1));
    EXPECT_EQ(elements[2].second, second);
    EXPECT_EQ(elements[4].second, std::vector<int16_t>(1602, 0));
}

TEST(Mux, RefusesToWaitForTheANCOfAFrameTheEngineSkipped) {
    DvMux m(2, 2);
    const uint8_t element[4] = {1, 2, 3, 4};
    m.mux.SetANCData(element, 4, 0);
    EXPECT_TRUE(m.mux.HasANCDataForFrame(0));
    // False means keep waiting, which is right only while no later frame has come.
    EXPECT_FALSE(m.mux.HasANCDataForFrame(1));  // not yet delivered
    // With frame 2 delivered, frame 1 counts as skipped. Answering false again would make the
    // caller wait without end, so the call raises.
    m.mux.SetANCData(element, 4, 2);
    EXPECT_EQ(qeltest::RaisedCode([&] { m.mux.HasANCDataForFrame(1); }),
              "XDCAM: ANC data missing for a frame.");
    // A frame delivered twice keeps the second element.
    const uint8_t other[2] = {9, 9};
    m.mux.SetANCData(other, 2, 0);
    EXPECT_TRUE(m.mux.HasANCDataForFrame(0));
}

}  // namespace

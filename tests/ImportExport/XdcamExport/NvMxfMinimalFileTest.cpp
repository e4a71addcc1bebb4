// Whole files assembled from the encoder base's pieces (header partition with
// its metadata and index, content packages, footer), written through the
// export writer and read back by the independent readers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/common/ExportWriter.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"
#include "support/Decode.h"
#include "support/Probe.h"
#include "support/TempDir.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::TestEncode;

constexpr uint32_t kSource = 5;

std::u16string Host(const std::string& posix) { return std::u16string(posix.begin(), posix.end()); }

class Piecewise {
public:
    explicit Piecewise(const std::string& path)
        : m_writer(ExportWriter::CreateDefaultWriter(Host(path).c_str(), 0, false)) {}
    mxf::Buffer* Buffer() { return &m_buffer; }
    void Put() { m_writer->Write(m_buffer.GetData(), int32_t(m_buffer.GetSize())); }
    void Finish() { m_writer->Finish(); }
    int64_t Written() const { return m_writer->GetBytesWritten(); }

private:
    boost::shared_ptr<ExportWriter> m_writer;
    mxf::BufferImp m_buffer{8192};
};

// Channel c's samples [first, first + count) of the generated tone.
std::unique_ptr<mxf::BufferImp> Tone(int32_t channel, int64_t first, int32_t count, int bytes) {
    auto b = std::make_unique<mxf::BufferImp>(uint32_t(count * bytes));
    qelsim::RenderAudio(kSource, channel, first, count, 48000, bytes, b->GetData());
    b->SetSize(uint32_t(count * bytes));
    return b;
}

// The header, per frame the system item, the generated picture and what
// `sound` adds, then the footer, which must lie where the header says.
void WriteFile(const std::string& path, TestEncode& enc, const qelsim::EncoderSettings& settings,
               uint32_t frames, const std::function<void(uint32_t frame, Piecewise& out)>& sound) {
    qelsim::VideoEncoder video(settings);
    Piecewise out(path);
    ASSERT_TRUE(enc.WriteHeaderPartition(out.Buffer()));
    out.Put();
    const uint64_t header = out.Buffer()->GetSize();
    for (uint32_t f = 0; f < frames; ++f) {
        const auto pictures = video.EncodeGenerated(kSource, f);
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_TRUE(enc.AddSystemItem(out.Buffer(), uint16_t(f)));
        out.Put();
        const auto& picture = pictures[0].bytes;
        ASSERT_TRUE(enc.AddVideoFrame(picture.data(), uint32_t(picture.size()), out.Buffer()));
        out.Put();
        sound(f, out);
        if (testing::Test::HasFatalFailure()) return;
    }
    ASSERT_TRUE(enc.WriteFooterPartition(out.Buffer()));
    out.Put();
    out.Finish();
    EXPECT_EQ(out.Written(),
              int64_t(header + uint64_t(frames) * enc.GetContentPackageSize() + 512));
}

// IMX 50 at 25: one AES3 element per frame carries every channel.
void WriteD10(const std::string& path, uint32_t channels, bool bits24, uint32_t frames) {
    const NvMxfComposition comp = mxftest::D10Composition(channels, frames, bits24);
    TestEncode enc(&comp, mxftest::D10Layout());
    const int bytes = bits24 ? 3 : 2;
    WriteFile(path, enc, qelsim::D10Settings(50, true), frames, [&](uint32_t f, Piecewise& out) {
        std::vector<std::unique_ptr<mxf::BufferImp>> tones;
        std::vector<const mxf::Buffer*> pointers;
        for (uint32_t c = 0; c < channels; ++c) {
            tones.push_back(Tone(int32_t(c), int64_t(f) * 1920, 1920, bytes));
            pointers.push_back(tones.back().get());
        }
        ASSERT_TRUE(enc.AddAES3SoundElement(pointers.data(), channels, 1920, out.Buffer(), 0));
        out.Put();
    });
}

// DV 25 at 29.97: one sound element per channel, the samples following the
// 48 kHz cadence.
void WriteDv(const std::string& path, uint32_t channels, uint32_t frames) {
    const NvMxfComposition comp = mxftest::DvComposition(channels, frames);
    TestEncode enc(&comp, mxftest::DvLayout());
    int64_t sample = 0;
    WriteFile(path, enc, qelsim::DvSettings(25, false), frames, [&](uint32_t f, Piecewise& out) {
        const int32_t n = (f % 5) % 2 == 0 ? 1602 : 1601;
        for (uint32_t c = 0; c < channels; ++c) {
            const auto tone = Tone(int32_t(c), sample, n, 2);
            ASSERT_TRUE(enc.AddSoundElement(tone->GetData(), tone->GetSize(), out.Buffer(),
                                            uint8_t(channels), uint8_t(c)));
            out.Put();
        }
        sample += n;
    });
}

class MinimalD10File : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Bits, MinimalD10File, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bits24" : "Bits16"; });

TEST_P(MinimalD10File, ReadsBackAsD10WithEveryChannelOfTheAES3Element) {
    const bool bits24 = GetParam();
    TempDir dir;
    const std::string path = dir / "d10.mxf";
    WriteD10(path, 4, bits24, 3);
    if (HasFatalFailure()) return;

    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mxf");
    ASSERT_EQ(probe.Count("video"), 1);
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, 608);
    EXPECT_EQ(video->frameRate, "25/1");
    EXPECT_EQ(video->frameCount, 3);
    EXPECT_EQ(probe.format.at("tags.timecode"), "10:00:00:00");
    EXPECT_EQ(probe.format.at("tags.company_name"), "NRVA");
    EXPECT_EQ(probe.format.at("tags.product_name"), "YOMB");
    EXPECT_EQ(probe.format.at("tags.product_version"), "3.01");
    EXPECT_EQ(probe.format.at("tags.modification_date"), "2022-11-12T13:14:15.988000Z");
    ASSERT_EQ(probe.Count("audio"), 1);
    const auto* audio = probe.Stream("audio");
    EXPECT_EQ(audio->codecName, bits24 ? "pcm_s24le" : "pcm_s16le");
    EXPECT_EQ(audio->channels, 4);
    EXPECT_EQ(audio->sampleRate, 48000);

    // Every sample of every channel, the 24-bit ones whole.
    const int bytes = bits24 ? 3 : 2;
    const auto decoded = qeltest::DecodeAudio(path, {}, bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.channels, 4);
    ASSERT_EQ(decoded.FrameCount(), 3u * 1920);
    for (int c = 0; c < 4; ++c) {
        const auto samples = decoded.Channel(c);
        const auto origin = qelsim::LocateTone(samples.data(), samples.size(), 48000, bytes);
        ASSERT_TRUE(origin.has_value()) << "channel " << c;
        EXPECT_EQ(*origin, (qelsim::ToneOrigin{kSource, c, 0}));
    }
    const auto tags = qeltest::ReadPictureTags(path, 32);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{0, 1, 2}));

    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MXF");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    EXPECT_EQ(info.Get("General", "Format_Settings"), "Closed / Complete");
    EXPECT_EQ(info.Get("Video", "Format"), "MPEG Video");
    EXPECT_EQ(info.Get("Video", "Format_Settings_Wrapping"), "Frame (D-10)");
    EXPECT_EQ(info.Get("Video", "FrameCount"), "3");
    EXPECT_EQ(info.Get("General", "FooterSize"), "512");
    EXPECT_EQ(info.Get("Audio", "Channel(s)"), "4");
    EXPECT_EQ(info.Get("Audio", "BitDepth"), bits24 ? "24" : "16");
    EXPECT_EQ(info.Get("Audio", "SamplesPerFrame"), "1920");
    // The timecode of both packages and of the system items.
    for (const char* other : {"Other #1", "Other #2", "Other #3"}) {
        EXPECT_EQ(info.Get(other, "TimeCode_FirstFrame"), "10:00:00:00") << other;
    }
    EXPECT_EQ(info.Get("Other #3", "MuxingMode"), "SDTI");
    EXPECT_EQ(info.Get("Other #1", "TimeCode_LastFrame"), "10:00:00:02");
}

TEST(MinimalDvFile, ReadsBackAsDvWithOneStreamPerChannel) {
    TempDir dir;
    const std::string path = dir / "dv.mxf";
    WriteDv(path, 2, 5);
    if (HasFatalFailure()) return;

    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "dvvideo");
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, 480);
    EXPECT_EQ(video->frameRate, "30000/1001");
    EXPECT_EQ(video->frameCount, 5);
    EXPECT_EQ(probe.format.at("tags.timecode"), "01:00:00;00");
    ASSERT_EQ(probe.Count("audio"), 2);
    for (int c = 0; c < 2; ++c) {
        const auto* audio = probe.Stream("audio", c);
        EXPECT_EQ(audio->codecName, "pcm_s16le");
        EXPECT_EQ(audio->channels, 1);
        const auto decoded = qeltest::DecodeAudio(path, {.stream = c}, 2);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.FrameCount(), 8008u);
        const auto samples = decoded.Channel(0);
        const auto origin = qelsim::LocateTone(samples.data(), samples.size(), 48000, 2);
        ASSERT_TRUE(origin.has_value()) << "channel " << c;
        EXPECT_EQ(*origin, (qelsim::ToneOrigin{kSource, c, 0}));
    }
    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{0, 1, 2, 3, 4}));

    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    EXPECT_EQ(info.Get("Video", "Format"), "DV");
    EXPECT_EQ(info.Get("Audio #1", "Format"), "PCM");
    EXPECT_EQ(info.Get("Audio #2", "Format"), "PCM");
    for (const char* other : {"Other #1", "Other #2", "Other #3"}) {
        EXPECT_EQ(info.Get(other, "TimeCode_FirstFrame"), "01:00:00;00") << other;
        EXPECT_EQ(info.Get(other, "TimeCode_DropFrame"), "Yes") << other;
    }
    EXPECT_EQ(info.Get("Other #3", "MuxingMode"), "SDTI");
}

}  // namespace

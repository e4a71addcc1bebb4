// Whole XDCAM HD files, written by the HD encoder in the multiplexer's order
// from real long-GOP pictures and PCM sound, read back by the independent
// readers and taken apart byte for byte.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"

#include "HdFileLayout.h"
#include "HdMuxDriver.h"
#include "support/Decode.h"
#include "support/Probe.h"
#include "support/TempDir.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;

struct FileCase {
    const char* name;
    qelsim::EncoderSettings video;
    uint32_t frames;
    uint32_t channels;
    bool bits24;
    uint32_t soundSlot;
    const char* timecode;
    size_t bodyPartitions;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class HdFile : public testing::TestWithParam<FileCase> {};

INSTANTIATE_TEST_SUITE_P(
    Formats, HdFile,
    testing::Values(FileCase{"Hd422At25", qelsim::XdcamHdSettings(50, 25, 1, true), 27, 2, false,
                             4096, "10:00:00:00", 1},
                    FileCase{"Hd420At2997", qelsim::XdcamHdSettings(35, 30000, 1001, true), 20, 4,
                             true, 5120, "01:00:00;00", 1},
                    // Small pictures, so that the file runs through several body
                    // partitions: at 25 frames a second a partition ends once fewer than
                    // a GOP of its 240 index entries remain.
                    FileCase{"SeveralPartitions",
                             qelsim::Mpeg2LongGopSettings(192, 112, 25, 1, true, 2'000'000, false,
                                                          qelsim::ChromaFormat::k420, 12),
                             500, 1, false, 4096, "10:00:00:00", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(HdFile, ReadsBackWithEveryPictureAndSampleAndItsIndexInEveryPartition) {
    const FileCase& c = GetParam();
    const bool ntsc = c.video.rateDen == 1001;
    const int bytes = c.bits24 ? 3 : 2;
    const auto pictures = hdtest::EncodePictures(c.video, c.frames);
    ASSERT_EQ(pictures.size(), c.frames);
    const NvMxfComposition comp = hdtest::HdComposition(c.video, c.channels, c.frames, c.bits24);
    mxf::XdcamHDEncode enc(&comp);
    TempDir dir;
    const std::string path = dir / "hd.mxf";
    hdtest::MuxOptions options;
    options.channels = c.channels;
    options.bytesPerSample = bytes;
    options.ntsc = ntsc;
    const int64_t written = hdtest::WriteHdFile(path, enc, pictures, options);
    ASSERT_GT(written, 0);
    EXPECT_EQ(uint64_t(written), enc.GetFileOffset());

    const hdtest::HdFileLayout file(path);
    ASSERT_EQ(file.bytes.size(), size_t(written));
    hdtest::HdExpectations x;
    x.rateNum = ntsc ? 30000 : 25;
    x.rateDen = ntsc ? 1001 : 1;
    x.channels = c.channels;
    x.soundSlot = c.soundSlot;
    x.bytesPerSample = uint32_t(bytes);
    x.samples = hdtest::SamplesOfFrame;
    hdtest::ExpectHdStructure(file, pictures, x);
    EXPECT_EQ(file.partitions.size(), c.bodyPartitions + 2);

    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mxf");
    ASSERT_EQ(probe.Count("video"), 1);
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->codecName, "mpeg2video");
    EXPECT_EQ(video->width, c.video.width);
    EXPECT_EQ(video->height, c.video.height);
    EXPECT_EQ(video->frameRate, ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(video->frameCount, int64_t(c.frames));
    EXPECT_EQ(probe.format.at("tags.timecode"), c.timecode);
    ASSERT_EQ(probe.Count("audio"), int(c.channels));

    int64_t samples = 0;
    for (uint32_t f = 0; f < c.frames; ++f) samples += hdtest::SamplesOfFrame(ntsc, f);
    for (int ch = 0; ch < int(c.channels); ++ch) {
        const auto* audio = probe.Stream("audio", ch);
        EXPECT_EQ(audio->codecName, c.bits24 ? "pcm_s24le" : "pcm_s16le");
        EXPECT_EQ(audio->channels, 1);
        EXPECT_EQ(audio->sampleRate, 48000);
        const auto decoded = qeltest::DecodeAudio(path, {.stream = ch}, bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        ASSERT_EQ(decoded.FrameCount(), size_t(samples)) << "channel " << ch;
        const auto got = decoded.Channel(0);
        size_t differ = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            differ += got[i] != qelsim::ToneSample(hdtest::kSource, ch, int64_t(i), 48000, bytes);
        }
        EXPECT_EQ(differ, 0u) << "channel " << ch;
    }

    const auto tags = qeltest::ReadPictureTags(path);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> frames(c.frames);
    for (uint32_t f = 0; f < c.frames; ++f) frames[f] = f;
    EXPECT_EQ(tags.Frames(), frames);

    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MXF");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    EXPECT_EQ(info.Get("General", "AudioCount"), std::to_string(c.channels));
    EXPECT_EQ(info.Get("Video", "Format"), "MPEG Video");
    EXPECT_EQ(info.Get("Video", "Format_Settings_Wrapping"), "Frame");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(c.frames));
    EXPECT_EQ(info.Get("Video", "Height"), std::to_string(c.video.height));
    EXPECT_EQ(info.Get("Video", "ScanType"), c.video.interlaced ? "Interlaced" : "Progressive");
    const std::string audio = c.channels == 1 ? "Audio" : "Audio #1";
    EXPECT_EQ(info.Get(audio, "Format"), "PCM");
    EXPECT_EQ(info.Get(audio, "Format_Settings_Wrapping"), "Frame (AES)");
    EXPECT_EQ(info.Get(audio, "BitDepth"), c.bits24 ? "24" : "16");
    EXPECT_EQ(info.Get("Other #1", "TimeCode_FirstFrame"), c.timecode);
}

}  // namespace

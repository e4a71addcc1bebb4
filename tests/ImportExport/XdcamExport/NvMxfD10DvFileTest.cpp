// Whole D-10 and DV files from the factory's encoders, driven in the
// multiplexer's order with real pictures and sound: read back by ffprobe,
// ffmpeg and mediainfo, and walked package by package with the tests' own
// KLV reader.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "MxfFileDriver.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"
#include "support/Decode.h"
#include "support/Discover.h"
#include "support/Probe.h"
#include "support/TempDir.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::KLV;
using mxftest::UL;

// One row of the table: what the encoder is asked for, then the sizes the finished file must show.
// The sizes are written out as literals rather than asked of the encoder, so a mistake in its
// layout code can't also slip into the expected values. When soundChannels is below
// formatChannels, the channels above it must still be present in the file and decode as zeros.
struct FileCase {
    const char* name;
    mxf::VideoFormat format;
    int32_t mbps;
    bool ntsc;
    uint32_t frames;
    uint32_t soundChannels;   // channels with sound
    uint32_t formatChannels;  // channels the file carries
    bool bits24;
    // Independently: the package's picture slot, each channel's sound slot
    // (D-10: the AES3 element's whole slot) and the package size.
    uint32_t pictureSlot, soundSlot, packageSize;
};

// Every format other than DV25 takes the D-10 branch in this test, so a new row must fit one of
// the two kinds of package.
bool IsDv(const FileCase& c) { return c.format == mxf::ksVideoFormat_DV25; }

class SdFile : public testing::TestWithParam<FileCase> {};

// Each slot is a multiple of 512 that holds the element with its 20 bytes of key and length. 1602
// samples of 2 bytes make 3204 + 20 = 3224, hence 3584; 1920 groups of eight 4-byte AES3 words
// with a 4-byte header make 61444 + 20 = 61464, hence 61952. A D-10 package is 512 + 250368 +
// 61952 = 312832 bytes in the first row, while DV adds one sound slot per format channel. The
// 29.97 rows run five frames, one whole cadence of 8008 samples.
INSTANTIATE_TEST_SUITE_P(
    Formats, SdFile,
    testing::Values(FileCase{"Imx50At25", mxf::ksVideoFormat_IMX50, 50, false, 3, 4, 4, false,
                             250368, 61952, 312832},
                    FileCase{"Imx40At25With24BitSound", mxf::ksVideoFormat_IMX40, 40, false, 3, 2,
                             4, true, 200192, 61952, 262656},
                    FileCase{"Imx30At25EightChannels", mxf::ksVideoFormat_IMX30, 30, false, 3, 8, 8,
                             false, 150528, 61952, 212992},
                    FileCase{"Imx50At2997With24BitSound", mxf::ksVideoFormat_IMX50, 50, true, 5, 4,
                             4, true, 208896, 51712, 261120},
                    FileCase{"Imx40At2997", mxf::ksVideoFormat_IMX40, 40, true, 5, 4, 4, false,
                             166912, 51712, 219136},
                    FileCase{"Imx30At2997", mxf::ksVideoFormat_IMX30, 30, true, 5, 2, 4, false,
                             125440, 51712, 177664},
                    FileCase{"Dv25At2997", mxf::ksVideoFormat_DV25, 25, true, 5, 2, 2, false,
                             120320, 3584, 2 * 3584 + 512 + 120320},
                    FileCase{"Dv25At2997With24BitSound", mxf::ksVideoFormat_DV25, 25, true, 5, 4, 4,
                             true, 120320, 5120, 4 * 5120 + 512 + 120320},
                    FileCase{"Dv25At25SilentChannels", mxf::ksVideoFormat_DV25, 25, false, 3, 2, 4,
                             false, 144384, 4096, 4 * 4096 + 512 + 144384}),
    [](const auto& info) { return std::string(info.param.name); });

// The tone as a reader decodes it: signed samples of channel c, or silence.
std::vector<int32_t> ExpectedSamples(int32_t channel, bool sounding, size_t count, int bytes) {
    // The tone is rendered in one call from sample 0, although the file receives its sound frame
    // by frame. A sample lost or repeated where two frames meet would therefore shift everything
    // after it and show up in the comparison.
    std::vector<int32_t> out(count, 0);
    if (!sounding) return out;
    std::vector<uint8_t> raw(count * size_t(bytes));
    qelsim::RenderAudio(mxftest::kToneSource, channel, 0, int32_t(count), 48000, bytes, raw.data());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + i * size_t(bytes);
        // The 24-bit value is moved to the top of the word and shifted back so that its sign bit
        // fills the upper byte: bytes 00 00 80 become 0x80000000 and then -8388608. The 16-bit
        // case gets its sign from the cast to int16_t.
        out[i] = bytes == 3 ? int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8
                            : int16_t(p[0] | p[1] << 8);
    }
    return out;
}

TEST_P(SdFile, ReadsBackWithEveryPictureAndSampleWhereTheHeaderSays) {
    const FileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "clip.mxf";
    const NvMxfComposition comp =
        mxftest::SdComposition(c.format, c.ntsc, c.formatChannels, c.frames, c.bits24);
    const auto enc = mxf::CreateXdcamEncoder(&comp, false);
    ASSERT_NE(enc, nullptr);

    // These settings repeat what the composition above says about format, rate, channels and
    // sample size, and the two must agree. Only the driver is told soundChannels; the composition
    // knows just the number of channels the file carries.
    mxftest::DriveOptions drive;
    drive.video =
        IsDv(c) ? qelsim::DvSettings(c.mbps, !c.ntsc) : qelsim::D10Settings(c.mbps, !c.ntsc);
    drive.frames = c.frames;
    drive.ntsc = c.ntsc;
    drive.aes3 = !IsDv(c);
    drive.soundChannels = c.soundChannels;
    drive.formatChannels = c.formatChannels;
    drive.bytesPerSample = c.bits24 ? 3 : 2;
    const uint64_t header = mxftest::MuxDriver(path, *enc, drive).Run();
    // A failure recorded inside Run does not end this test by itself, so it is asked for here,
    // before a partial file is taken apart.
    if (HasFailure()) return;

    // The layout fixed in advance: header, packages of P bytes, footer at
    // the offset the header pack names.
    const Bytes file = mxftest::ReadFile(path);
    const uint64_t footer = header + uint64_t(c.frames) * c.packageSize;
    // This has to be an ASSERT: the code below indexes the bytes by computed offsets and would
    // read past the end of a shorter file. In the first row the footer lies 3 * 312832 = 938496
    // bytes after the header.
    ASSERT_EQ(file.size(), footer + 512);
    const auto head = mxftest::ParseKLVs(file.data(), header);
    EXPECT_EQ(BE(head[0].value + 24, 8), footer);         // FooterPartition
    EXPECT_EQ(BE(head[0].value + 32, 8), header - 1024);  // HeaderByteCount
    const auto tail = mxftest::ParseKLVs(file.data(), file.size(), footer);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0].key, UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.04.04.00"));
    EXPECT_EQ(BE(tail[0].value + 8, 8), footer);  // ThisPartition
    EXPECT_TRUE(mxftest::IsFill(tail[1]));
    // Item 0x3f05 is the edit unit byte count of an index table segment, which is expected as the
    // next to last KLV of the header. A reader multiplies it by the frame number to seek, so it
    // must equal the whole package, fill included.
    EXPECT_EQ(BE(mxftest::Items(head.rbegin()[1]).at(0x3f05), 0, 4), c.packageSize);

    // Every package: system item, picture, sound at their fixed places.
    const mxftest::Key picture = UL(IsDv(c) ? "06.0e.2b.34.01.02.01.01.0d.01.03.01.18.01.01.00"
                                            : "06.0e.2b.34.01.02.01.01.0d.01.03.01.05.01.01.00");
    for (uint32_t f = 0; f < c.frames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const uint64_t at = header + uint64_t(f) * c.packageSize;
        std::vector<std::pair<uint64_t, mxftest::Key>> essence;
        for (const KLV& k : mxftest::ParseKLVs(file.data(), at + c.packageSize, at)) {
            // Fill is left out of the list, but its size is still checked indirectly: a wrong
            // length would move the element after it off its expected offset.
            if (!mxftest::IsFill(k)) essence.emplace_back(k.offset - at, k.key);
        }
        // The second system key sits at 77 because the first pack takes 16 + 4 + 57 bytes. Its
        // last byte is 02 in frame 0 and 01 afterwards.
        std::vector<std::pair<uint64_t, mxftest::Key>> expected = {
            {0, UL("06.0e.2b.34.02.05.01.01.0d.01.03.01.04.01.01.00")},
            {77, UL(f == 0 ? "06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.02"
                           : "06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.01")},
            {512, picture}};
        if (IsDv(c)) {
            for (uint32_t k = 0; k < c.formatChannels; ++k) {
                mxftest::Key key = UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.16.00.03.00");
                // Byte 13 holds the number of sound elements in the package and byte 15 this
                // element's index from 0. With two channels at 29.97 the elements start at 512 +
                // 120320 = 120832 and, one slot later, at 124416.
                key[13] = uint8_t(c.formatChannels);
                key[15] = uint8_t(k);
                expected.emplace_back(512 + c.pictureSlot + k * c.soundSlot, key);
            }
        } else {
            expected.emplace_back(512 + c.pictureSlot,
                                  UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.06.01.10.00"));
        }
        EXPECT_EQ(essence, expected);
    }

    // ffprobe: the streams, the frames, the timecode.
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.formatName, "mxf");
    ASSERT_EQ(probe.Count("video"), 1);
    const auto* video = probe.Stream("video");
    EXPECT_EQ(video->codecName, IsDv(c) ? "dvvideo" : "mpeg2video");
    EXPECT_EQ(video->width, 720);
    EXPECT_EQ(video->height, IsDv(c) ? (c.ntsc ? 480 : 576) : (c.ntsc ? 512 : 608));
    EXPECT_EQ(video->frameRate, c.ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(video->frameCount, c.frames);
    const std::string start = c.ntsc ? "01:00:00;00" : "10:00:00:00";
    EXPECT_EQ(probe.format.at("tags.timecode"), start);
    EXPECT_EQ(probe.format.at("tags.company_name"), "NRVA");
    const std::string pcm = c.bits24 ? "pcm_s24le" : "pcm_s16le";
    // DV stores each channel as a mono stream of its own, D-10 puts all of them in one stream. The
    // decoding below follows the same split: stream ch with channel 0, or stream 0 with channel
    // ch.
    ASSERT_EQ(probe.Count("audio"), IsDv(c) ? int(c.formatChannels) : 1);
    for (int s = 0; s < probe.Count("audio"); ++s) {
        const auto* audio = probe.Stream("audio", s);
        EXPECT_EQ(audio->codecName, pcm);
        EXPECT_EQ(audio->sampleRate, 48000);
        EXPECT_EQ(audio->channels, IsDv(c) ? 1 : int(c.formatChannels));
    }

    // ffmpeg: the pictures in order, and every sample exact.
    const auto tags = qeltest::ReadPictureTags(path, IsDv(c) ? 0 : (c.ntsc ? 26 : 32));
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> frames;
    for (uint32_t f = 0; f < c.frames; ++f) frames.push_back(f);
    EXPECT_EQ(tags.Frames(), frames);
    const int bytes = c.bits24 ? 3 : 2;
    // The first sample of the frame after the last one is also the total: 8008 for five frames at
    // 29.97, 5760 for three at 25.
    const size_t samples = size_t(mxftest::FirstSampleOfFrame(c.ntsc, c.frames));
    for (uint32_t ch = 0; ch < c.formatChannels; ++ch) {
        SCOPED_TRACE("channel " + std::to_string(ch));
        const auto decoded = qeltest::DecodeAudio(path, {.stream = IsDv(c) ? int(ch) : 0}, bytes);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        ASSERT_EQ(decoded.FrameCount(), samples);
        EXPECT_EQ(decoded.Channel(IsDv(c) ? 0 : int(ch)),
                  ExpectedSamples(int32_t(ch), ch < c.soundChannels, samples, bytes));
    }

    // mediainfo: the operational pattern, the wrapping, the footer, the timecodes.
    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format"), "MXF");
    EXPECT_EQ(info.Get("General", "Format_Profile"), "OP-1a");
    EXPECT_EQ(info.Get("General", "Format_Settings"), "Closed / Complete");
    EXPECT_EQ(info.Get("General", "FooterSize"), "512");
    EXPECT_EQ(info.Get("Video", "Format"), IsDv(c) ? "DV" : "MPEG Video");
    EXPECT_EQ(info.Get("Video", "FrameCount"), std::to_string(c.frames));
    if (IsDv(c)) {
        for (uint32_t ch = 0; ch < c.formatChannels; ++ch) {
            EXPECT_EQ(info.Get("Audio #" + std::to_string(ch + 1), "Format"), "PCM");
        }
    } else {
        EXPECT_EQ(info.Get("Video", "Format_Settings_Wrapping"), "Frame (D-10)");
        EXPECT_EQ(info.Get("Audio", "Channel(s)"), std::to_string(c.formatChannels));
        EXPECT_EQ(info.Get("Audio", "BitDepth"), c.bits24 ? "24" : "16");
    }
    for (const char* other : {"Other #1", "Other #2", "Other #3"}) {
        EXPECT_EQ(info.Get(other, "TimeCode_FirstFrame"), start) << other;
    }
    EXPECT_EQ(info.Get("Other #3", "MuxingMode"), "SDTI");

    // GStreamer: the discoverer's streams and duration, and its demuxer
    // reads every package to the end of the file.
    const double seconds = c.frames * (c.ntsc ? 1001.0 / 30000 : 1.0 / 25);
    const auto found = qeltest::DiscoverMedia(path);
    ASSERT_TRUE(found.ok) << found.error;
    EXPECT_EQ(found.container, "Material eXchange Format (MXF)");
    EXPECT_NEAR(found.duration, seconds, 1e-3);
    ASSERT_EQ(found.Count("video"), 1);
    EXPECT_EQ(found.Stream("video")->Field("Width"), "720");
    // The DV frames are a system stream of their own inside the MXF file.
    EXPECT_EQ(found.Count("audio"), IsDv(c) ? int(c.formatChannels) : 1);
    EXPECT_EQ(found.Count("container"), IsDv(c) ? 2 : 1);
    const auto run = qeltest::DemuxToEnd(path, "mxfdemux");
    EXPECT_TRUE(run.ok) << run.error;
    // Buffers and gaps are added together, so a package that the demuxer reports as a gap still
    // counts towards the frames.
    EXPECT_EQ(run.buffers + run.gaps, int64_t(c.frames));
    EXPECT_NEAR(run.end, seconds, 1e-3);
}

}  // namespace

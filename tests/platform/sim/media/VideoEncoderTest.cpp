/*
 * Encodes generated frames, writes the coded pictures out as an elementary stream and has ffmpeg
 * and MediaInfo read the result back. The parameterized test holds three views of the same
 * pictures against each other: the settings asked for, what the decoder reports, and what the
 * encoder says in each CodedPicture. Frames are generated with numbers from 1000 up, and the tags
 * read from the decoded pictures must show those numbers in display order. The other tests cover
 * headers and the end code, refusals, D-10 wrapping and constant rate.
 */
#include <algorithm>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/MediaEncode.h"

#include "support/Decode.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

using qelsim::ChromaFormat;
using qelsim::CodedPicture;
using qelsim::EncoderSettings;
using qelsim::PictureType;

constexpr uint32_t kSource = 42;

// Returns the pictures in coded order. One call to EncodeGenerated may give no picture or several,
// since a B picture has to wait for the later picture it refers to. Flush hands over what is still
// held back, so without it the last pictures would be missing.
std::vector<CodedPicture> EncodeFrames(const EncoderSettings& s, int frames) {
    qelsim::VideoEncoder encoder(s);
    std::vector<CodedPicture> out;
    for (int f = 0; f < frames; ++f) {
        // The generated number starts at 1000, while CodedPicture::frame counts from 0, so the two
        // cannot be mistaken for each other in the checks.
        for (auto& p : encoder.EncodeGenerated(kSource, 1000 + f)) out.push_back(std::move(p));
    }
    for (auto& p : encoder.Flush()) out.push_back(std::move(p));
    return out;
}

void WriteStream(const std::string& path, const std::vector<CodedPicture>& pictures) {
    // Binary mode keeps bytes of value 0x0A unchanged on platforms that translate line ends.
    std::ofstream file(path, std::ios::binary);
    for (const auto& p : pictures) {
        file.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    }
}

char TypeLetter(PictureType t) {
    return t == PictureType::I ? 'I' : t == PictureType::P ? 'P' : 'B';
}

struct StreamCase {
    const char* name;
    EncoderSettings settings;
    int frames;
    const char* inputFormat;  // ffmpeg demuxer of the elementary stream
    const char* codec;
    const char* pixFmt;
    const char* profile;
    int level;  // -1: not checked
    const char* fieldOrder;
    int32_t activeTop;         // blank lines the coded picture keeps at its top
    int64_t pictureBytes;      // 0: variable
    const char* displayTypes;  // picture types of the first GOP(s) in display order
};

// GoogleTest finds this by its name and prints the case name in failures instead of a dump of the
// bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class EncodedStreams : public testing::TestWithParam<StreamCase> {};

// The stream an exporter would write decodes with ffmpeg to the generated
// frames, with the structure the format asks for.
TEST_P(EncodedStreams, DecodeWithFfmpegToTheGeneratedFrames) {
    const StreamCase& c = GetParam();
    std::vector<CodedPicture> pictures;
    try {
        pictures = EncodeFrames(c.settings, c.frames);
    } catch (const XError& e) {
        // Catching here puts the expanded text of the error in the report; GoogleTest alone would
        // only tell that something was thrown.
        FAIL() << e.ExpandText();
    }
    // Each frame must yield one coded picture. The test stops here otherwise, because the checks
    // below pair pictures with frames.
    ASSERT_EQ(pictures.size(), size_t(c.frames));

    TempDir dir;
    const std::string path = dir / "stream.es";
    WriteStream(path, pictures);

    const auto probe =
        qeltest::ProbeMedia(path, {.inputFormat = c.inputFormat, .frames = true, .packets = true});
    ASSERT_TRUE(probe.ok) << probe.error;
    const qeltest::ProbedStream* v = probe.Stream("video");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->codecName, c.codec);
    EXPECT_EQ(v->width, c.settings.width);
    EXPECT_EQ(v->height, c.settings.height);
    EXPECT_EQ(v->pixFmt, c.pixFmt);
    // An empty profile in the table means that it is not checked, as in the DV cases.
    if (*c.profile) {
        EXPECT_EQ(v->profile, c.profile);
    }
    if (c.level >= 0) {
        EXPECT_EQ(v->level, c.level);
    }
    // Field order as the decoder sees it in every frame (the raw DV demuxer
    // reports none for the stream).
    if (v->fieldOrder != "unknown") {
        EXPECT_EQ(v->fieldOrder, c.fieldOrder);
    }
    for (const auto& f : v->frames) {
        EXPECT_EQ(f.interlaced, std::string(c.fieldOrder) != "progressive");
        // Which field comes first has a meaning only for interlaced frames: "tt" expects top first
        // and "bb" expects bottom first.
        if (f.interlaced) {
            EXPECT_EQ(f.topFieldFirst, std::string(c.fieldOrder) == "tt");
        }
    }
    EXPECT_EQ(v->frameCount, c.frames);
    // Only the start of the sequence is compared, so a case may list fewer types than it has
    // frames. The small open GOP case encodes 14 frames and lists 12.
    EXPECT_EQ(v->PictureTypes().substr(0, std::string(c.displayTypes).size()), c.displayTypes);
    if (c.pictureBytes) {
        // The size is checked twice, once as the demuxer splits the stream and once as the encoder
        // returned it, so padding that lands in the wrong picture shows up.
        for (const auto& p : v->packets) EXPECT_EQ(p.size, c.pictureBytes);
        for (const auto& p : pictures) EXPECT_EQ(int64_t(p.bytes.size()), c.pictureBytes);
    }

    // Each decoded picture, in display order, is the generated frame.
    const auto tags =
        qeltest::ReadPictureTags(path, c.activeTop, -1, {.inputFormat = c.inputFormat});
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> expected(size_t(c.frames));
    for (int f = 0; f < c.frames; ++f) expected[size_t(f)] = 1000 + f;
    EXPECT_EQ(tags.Frames(), expected);
    for (const auto& t : tags.tags) {
        if (t) {
            EXPECT_EQ(t->sourceId, kSource);
        }
    }

    // What the encoder says of each picture matches the reader.
    std::set<int64_t> displayed;
    // This loop runs in coded order, while the probed frames are in display order. In an IBBP
    // group the pictures are coded as I P B B with frame numbers 0, 3, 1, 2, so the probed frame
    // is looked up by p.frame and not by i.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CodedPicture& p = pictures[i];
        EXPECT_EQ(p.decodeIndex, int64_t(i));
        // Must hold before p.frame is used as an index below.
        ASSERT_TRUE(p.frame >= 0 && p.frame < c.frames);
        displayed.insert(p.frame);
        EXPECT_EQ(TypeLetter(p.type), v->frames[size_t(p.frame)].pictureType)
            << "frame " << p.frame;
        EXPECT_EQ(p.keyFrame, p.type == PictureType::I);
        if (p.gopStart) {
            EXPECT_EQ(p.type, PictureType::I);
        }
    }
    // The set drops duplicates. With every number in range, equal sizes prove that each frame was
    // coded exactly once.
    EXPECT_EQ(displayed.size(), pictures.size());
    EXPECT_TRUE(pictures.front().gopStart);
}

EncoderSettings SmallMpeg2(bool closedGop) {
    EncoderSettings s;
    s.width = 176;
    s.height = 144;
    s.bitRate = 2'000'000;
    s.vbvBits = 1'835'008;
    s.gopLength = 6;
    s.bFrames = 2;
    // With six pictures and two B pictures, an open GOP shows as IBBPBB, its last B pictures
    // leaning on the next I. A closed GOP may not refer outside itself, so it ends in a P picture:
    // IBBPBP.
    s.closedGop = closedGop;
    return s;
}

// The fixed D-10 picture sizes follow from the bit rate. At 50 Mbit/s and 25 frames a second,
// 50,000,000 / 25 / 8 = 250000 bytes; at 30 Mbit/s and 30000/1001 frames, 30,000,000 x 1001 /
// 30000 / 8 = 125125 bytes. A change of rate or frame rate in a case has to change this number as
// well.
INSTANTIATE_TEST_SUITE_P(
    Formats, EncodedStreams,
    testing::Values(
        StreamCase{"Mpeg2SmallOpenGop", SmallMpeg2(false), 14, "mpegvideo", "mpeg2video", "yuv420p",
                   "Main", 8, "progressive", 0, 0, "IBBPBBIBBPBB"},
        StreamCase{"Mpeg2SmallClosedGop", SmallMpeg2(true), 12, "mpegvideo", "mpeg2video",
                   "yuv420p", "Main", 8, "progressive", 0, 0, "IBBPBPIBBPBP"},
        StreamCase{"Imx50Pal", qelsim::D10Settings(50, true), 3, "mpegvideo", "mpeg2video",
                   "yuv422p", "4:2:2", 5, "tt", 32, 250000, "III"},
        StreamCase{"Imx30Ntsc", qelsim::D10Settings(30, false), 3, "mpegvideo", "mpeg2video",
                   "yuv422p", "4:2:2", 5, "tt", 26, 125125, "III"},
        StreamCase{"Dv25Pal", qelsim::DvSettings(25, true), 3, "dv", "dvvideo", "yuv420p", "", -1,
                   "bb", 0, 144000, "III"},
        StreamCase{"Dv25Ntsc", qelsim::DvSettings(25, false), 3, "dv", "dvvideo", "yuv411p", "", -1,
                   "bb", 0, 120000, "III"},
        StreamCase{"Dv50Pal", qelsim::DvSettings(50, true), 2, "dv", "dvvideo", "yuv422p", "", -1,
                   "bb", 0, 288000, "II"},
        StreamCase{"Hdv1080i50", qelsim::HdvSettings(1080, 25, 1), 14, "mpegvideo", "mpeg2video",
                   "yuv420p", "Main", 6, "tt", 0, 0, "IBBPBBPBBPBB"},
        StreamCase{"XdcamHd422", qelsim::XdcamHdSettings(50, 30000, 1001, true), 16, "mpegvideo",
                   "mpeg2video", "yuv422p", "4:2:2", 2, "tt", 0, 0, "IBBPBBPBBPBBPBB"},
        StreamCase{"AvcLongGop", qelsim::AvcSettings(320, 240, 25, 1, 1'000'000, 6, 2), 13, "h264",
                   "h264", "yuv420p", "High", -1, "progressive", 0, 0, "IBBPBPIBBPBP"},
        StreamCase{
            "AvcInterlaced422",
            qelsim::AvcSettings(320, 240, 30000, 1001, 2'000'000, 6, 2, ChromaFormat::k422, true),
            7, "h264", "h264", "yuv422p", "High 4:2:2", -1, "tt", 0, 0, "IBBPBP"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoEncoder, OpensGopsWithHeadersAndEndsTheStreamWithTheEndCode) {
    const auto pictures = EncodeFrames(qelsim::HdvSettings(720, 50, 1), 13);
    for (const auto& p : pictures) {
        // 00 00 01 B3 is the MPEG-2 sequence header start code. It must open every picture that
        // starts a GOP and no other, so that decoding can begin at each GOP.
        const bool sequence = p.bytes.size() > 4 && p.bytes[0] == 0 && p.bytes[1] == 0 &&
                              p.bytes[2] == 1 && p.bytes[3] == 0xB3;
        EXPECT_EQ(sequence, p.gopStart) << p.decodeIndex;
        EXPECT_EQ(p.gopStart, p.type == PictureType::I);
    }
    const auto& last = pictures.back().bytes;
    ASSERT_GE(last.size(), 4u);
    // The sequence end code is part of the last picture's own bytes, so a writer that just joins
    // the pictures needs no closing step.
    EXPECT_EQ(std::vector<uint8_t>(last.end() - 4, last.end()),
              (std::vector<uint8_t>{0, 0, 1, 0xB7}));
    // Open GOP: the two B pictures coded after the second I picture come before
    // it in display order (temporal references 0 and 1, the I picture's is 2).
    const auto second = std::find_if(pictures.begin() + 1, pictures.end(),
                                     [](const auto& p) { return p.gopStart; });
    ASSERT_LE(second + 3, pictures.end());
    EXPECT_EQ(second->temporalReference, 2);
    EXPECT_EQ((second + 1)->type, PictureType::B);
    EXPECT_EQ((second + 1)->temporalReference, 0);
    EXPECT_EQ((second + 1)->frame, second->frame - 2);
}

TEST(VideoEncoder, RefusesSettingsItCannotOpenAndUseAfterFlush) {
    EncoderSettings bad = SmallMpeg2(false);
    bad.width = 0;
    // The constructor itself throws, so no encoder ever exists with settings that cannot be
    // opened.
    EXPECT_THROW(qelsim::VideoEncoder{bad}, XError);

    // Flush ends the stream even when no picture was encoded before it, and the encoder takes no
    // frames after that.
    qelsim::VideoEncoder encoder(qelsim::DvSettings(25, true));
    (void)encoder.Flush();
    try {
        (void)encoder.EncodeGenerated(1, 1);
        FAIL() << "encoded after the end of the stream";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO");
    }
}

}  // namespace

namespace {

// FFmpeg's own D-10 MXF muxer takes the pictures as they are (it checks the
// raster, the 4:2:2 intra coding and the constant frame size).
TEST(VideoEncoder, MakesD10PicturesThatAnMxfD10MuxerAccepts) {
    for (const bool is625 : {true, false}) {
        TempDir dir;
        const std::string es = dir / "imx.m2v";
        const std::string mxf = dir / "imx.mxf";
        WriteStream(es, EncodeFrames(qelsim::D10Settings(50, is625), 3));
        // Stream copy hands the muxer the encoder's own bytes. Encoding again would replace the
        // very pictures under test.
        ASSERT_EQ(qeltest::RunFfmpeg({"-f", "mpegvideo", "-i", es, "-c:v", "copy", "-b:v", "50M",
                                      "-f", "mxf_d10", mxf}),
                  "");
        const auto info = qeltest::RunMediaInfo(mxf);
        EXPECT_EQ(info.Get("Video", "Format_Profile"), "4:2:2@Main");
        EXPECT_EQ(info.Get("Video", "Height"), is625 ? "576" : "486");  // the active picture
        EXPECT_EQ(info.Get("Video", "Width"), "720");
    }
}

}  // namespace

namespace {

// A constant-rate stream fills the decoder's buffer at its rate: small
// pictures carry stuffing, so N pictures hold N frame periods of bits, within
// one buffer.
TEST(VideoEncoder, KeepsAConstantRateWithSmallPictures) {
    EncoderSettings s = qelsim::HdvSettings(1080, 25, 1);
    s.width = 176;  // simple pictures of a few hundred bytes
    s.height = 144;
    const auto pictures = EncodeFrames(s, 24);
    int64_t bits = 0;
    for (const auto& p : pictures) bits += 8 * int64_t(p.bytes.size());
    // 24 frames at 25 a second last 0.96 s, so the stream should hold 0.96 x bitRate bits.
    const double expected = double(s.bitRate) * 24 / 25;
    EXPECT_NEAR(double(bits), expected, double(s.vbvBits));
    // The tolerance above is a whole buffer, which may be large beside the total, so this second
    // bound keeps a nearly unstuffed stream from passing.
    EXPECT_GT(double(bits), expected / 2);
}

}  // namespace

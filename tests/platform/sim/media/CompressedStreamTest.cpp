/*
 * Checks how compression ids become encoder settings and how a compressed stream is produced from
 * them. Fixed ids are compared with a table of expected settings, while dynamic ids are first
 * forged through the codec toolkit and then looked up by the same function. The stream tests
 * supply a picture callback, pull coded pictures until the stream ends, and decode the result to
 * prove that frames and order survived. Unknown ids give an empty optional from the lookup, but an
 * exception when a stream is opened.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/AVCLongExportSetting.h"
#include "kov/KOVWrapper.h"
#include "qelsim/MediaStream.h"

#include "kovhelpers/coretypes.h"
#include "support/Decode.h"
#include "support/TempDir.h"

namespace {

using qelsim::ChromaFormat;
using qelsim::EncoderSettings;

// One row of the table: the first two fields are the input of the lookup, the others the settings
// expected from it.
struct CompressionCase {
    uint32_t vcid;
    videoFormat_t videoFormat;
    qelsim::VideoCodec codec;
    int32_t width, height;
    bool interlaced;
    int32_t rateNum, rateDen;
    ChromaFormat chroma;
    int32_t gop;
    uint8_t profileAndLevel;  // MPEG-2 only
    // Coded size of one picture, 0 where it is not fixed. Times 8 bits and the frame rate it gives
    // the bit rate: 250000 * 8 * 25 is 50 Mbit/s, and 125125 * 8 * 30000 / 1001 is 30 Mbit/s.
    int32_t fixedBytes;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CompressionCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const CompressionCase& c, std::ostream* os) { *os << "VCID " << c.vcid; }

class Compressions : public testing::TestWithParam<CompressionCase> {};

TEST_P(Compressions, MapToTheEncoderOfTheirFormat) {
    const CompressionCase& c = GetParam();
    const auto s = qelsim::EncoderSettingsForCompression(c.vcid, c.videoFormat);
    // Has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->codec, c.codec);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    EXPECT_EQ(s->interlaced, c.interlaced);
    EXPECT_EQ(s->rateNum, c.rateNum);
    EXPECT_EQ(s->rateDen, c.rateDen);
    EXPECT_EQ(s->chroma, c.chroma);
    EXPECT_EQ(s->gopLength, c.gop);
    // The DV rows carry 0 here as a filler, so the field is compared for MPEG-2 alone.
    if (c.codec == qelsim::VideoCodec::Mpeg2) {
        EXPECT_EQ(s->mpeg2ProfileAndLevel, c.profileAndLevel);
    }
    EXPECT_EQ(s->fixedPictureBytes, c.fixedBytes);
}

using qelsim::VideoCodec;
// The video format alone does not settle the rate: 4003 and 4044 are both 1080i, yet one runs at
// 25 and the other at 30000/1001, so the id has to decide. Interlaced rows give frames per second,
// not fields.
INSTANTIATE_TEST_SUITE_P(
    Table, Compressions,
    testing::Values(CompressionCase{160, kVideoFormat_PAL, VideoCodec::Mpeg2, 720, 608, true, 25, 1,
                                    ChromaFormat::k422, 1, 0x85, 250000},
                    CompressionCase{162, kVideoFormat_NTSC, VideoCodec::Mpeg2, 720, 512, true,
                                    30000, 1001, ChromaFormat::k422, 1, 0x85, 125125},
                    CompressionCase{140, kVideoFormat_NTSC, VideoCodec::Dv, 720, 480, true, 30000,
                                    1001, ChromaFormat::k411, 1, 0, 0},
                    CompressionCase{141, kVideoFormat_PAL, VideoCodec::Dv, 720, 576, true, 25, 1,
                                    ChromaFormat::k420, 1, 0, 0},
                    // XDCAM HD 25 (HDV-compatible), 35, 17.5 progressive, 4:2:2 50, EX 720p.
                    CompressionCase{4003, kVideoFormat_1080i, VideoCodec::Mpeg2, 1440, 1080, true,
                                    25, 1, ChromaFormat::k420, 12, 0x46, 0},
                    CompressionCase{4044, kVideoFormat_1080i, VideoCodec::Mpeg2, 1440, 1080, true,
                                    30000, 1001, ChromaFormat::k420, 15, 0x44, 0},
                    CompressionCase{4051, kVideoFormat_1080p, VideoCodec::Mpeg2, 1440, 1080, false,
                                    24000, 1001, ChromaFormat::k420, 12, 0x44, 0},
                    CompressionCase{4074, kVideoFormat_1080i, VideoCodec::Mpeg2, 1920, 1080, true,
                                    25, 1, ChromaFormat::k422, 12, 0x82, 0},
                    CompressionCase{4086, kVideoFormat_720p, VideoCodec::Mpeg2, 1280, 720, false,
                                    60000, 1001, ChromaFormat::k420, 12, 0x44, 0}));

// The id and the format must agree. 141, 160 and 4074 are known from the table above but are
// refused with a format that is not theirs.
TEST(EncoderSettingsForCompression, KnowsNothingOfOtherCompressionsOrFormats) {
    EXPECT_FALSE(qelsim::EncoderSettingsForCompression(141, kVideoFormat_NTSC));  // PAL DV
    EXPECT_FALSE(qelsim::EncoderSettingsForCompression(160, kVideoFormat_1080i));
    EXPECT_FALSE(qelsim::EncoderSettingsForCompression(4074, kVideoFormat_PAL));
    EXPECT_FALSE(qelsim::EncoderSettingsForCompression(12345, kVideoFormat_PAL));
    EXPECT_FALSE(qelsim::EncoderSettingsForCompression(0x7FFFFFF0, kVideoFormat_1080i));
}

TEST(EncoderSettingsForCompression, TakesDynamicCompressionsFromTheCodecToolkit) {
    INUXComponentFactory* factory = KOVWrapper::Config::Instance().GetComponentFactory();
    ASSERT_NE(factory, nullptr);
    // Describes an interlaced 1920x1080 stream at 30000/1001 and returns the id registered for it.
    // A null maxGop leaves both GOP limits out, so the preset's own length applies.
    auto forge = [&](const char* preset, const char* maxGop) {
        NUXPtr<codecs::ICTNode> node = codecs::ctnode(*factory);
        codecs::ctdict_set(node, "image_width", "1920");
        codecs::ctdict_set(node, "image_height", "1080");
        codecs::ctdict_set(node, "interlaced", "1");
        codecs::ctdict_set(node, "frame_rate", "30000/1001");
        if (maxGop) {
            codecs::ctdict_set(node, "min_gop_size", "1");
            codecs::ctdict_set(node, "max_gop_size", maxGop);
        }
        return KOVWrapper::ForgeEncodeOP(preset, node.Get());
    };

    const uint32_t avcId = forge("avc/longg/50", nullptr);
    // A forged id is looked up just like a fixed one. No GOP limit was given, so the 15 expected
    // below comes from the preset.
    const auto avc = qelsim::EncoderSettingsForCompression(avcId, kVideoFormat_1080i);
    ASSERT_TRUE(avc);
    EXPECT_EQ(avc->codec, VideoCodec::Avc);
    EXPECT_EQ(avc->height, 1080);
    EXPECT_TRUE(avc->interlaced);
    EXPECT_EQ(avc->gopLength, 15);
    EXPECT_EQ(avc->bitRate, 50'000'000);
    // The RYD exporter's AVC setting names the same stream.
    const auto spliced = qelsim::EncoderSettingsForSplicer(
        AVCLongExportSetting(avcId, kVideoFormat_1080i, ER_29_97));
    ASSERT_TRUE(spliced);
    EXPECT_EQ(spliced->codec, VideoCodec::Avc);
    // Built again from the same arguments to check the size and field order the setting itself
    // reports.
    const AVCLongExportSetting ryd(avcId, kVideoFormat_1080i, ER_29_97);
    EXPECT_EQ(ryd.GetDestWidth(), 1920);
    EXPECT_EQ(ryd.GetDestHeight(), 1080);
    EXPECT_EQ(ryd.GetFieldOrder(), 1);

    // Same picture description with another preset and a GOP limit of 9, which must replace the
    // usual length.
    const auto hd422 =
        qelsim::EncoderSettingsForCompression(forge("m2v/xdcam/hd422/50", "9"), kVideoFormat_1080i);
    ASSERT_TRUE(hd422);
    EXPECT_EQ(hd422->codec, VideoCodec::Mpeg2);
    EXPECT_EQ(hd422->chroma, ChromaFormat::k422);
    EXPECT_EQ(hd422->gopLength, 9);  // the forged limit
    EXPECT_EQ(hd422->rateNum, 30000);
}

// The player's loop: frames come from the callback in order, pictures leave
// in decode order, all of them, and the stream decodes to those frames.
TEST(CompressedStream, EncodesTheFramesThePlayerRendersInto) {
    // The settings are given outright, so no compression id has to be looked up.
    qelsim::CompressedStreamRequest request;
    request.settings = qelsim::Mpeg2LongGopSettings(176, 144, 25, 1, false, 1'500'000, false,
                                                    ChromaFormat::k420, 6);
    request.frameCount = 8;
    std::vector<int64_t> asked;
    // Captures the list by reference, so the list must outlive the stream. Frame n is drawn with
    // tag 100 + n, which keeps stream positions and picture content apart.
    request.picture = [&](int64_t frame, const qelsim::PictureLayout& layout, uint8_t* out) {
        asked.push_back(frame);
        qelsim::RenderPicture(5, 100 + frame, layout, out);
    };
    const auto stream = qelsim::OpenCompressedStream(request);

    TempDir dir;
    const std::string path = dir / "play.m2v";
    std::ofstream file(path, std::ios::binary);
    std::vector<int64_t> displayIndexes;
    // Next fills the same object on each turn and returns false at the end. Its frame field is the
    // display position, not the order of arrival.
    for (qelsim::CodedPicture p; stream->Next(p);) {
        displayIndexes.push_back(p.frame);
        file.write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
    }
    // Writes out what is still buffered; the reader opens the file by name further down.
    file.close();
    // Asking again after the end must keep returning false.
    qelsim::CodedPicture none;
    EXPECT_FALSE(stream->Next(none));

    EXPECT_EQ(asked, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Coded order with two B pictures between references: 3 leaves before 1 and 2, which are
    // predicted from it, and 6 before 4 and 5. Nothing follows 7, so it leaves last. The callback
    // is still asked in display order, so frame 3 is rendered before picture 1 can be coded.
    EXPECT_EQ(displayIndexes, (std::vector<int64_t>{0, 3, 1, 2, 6, 4, 5, 7}));
    // A bare elementary stream has no container to identify it, so the input format is named.
    const auto tags = qeltest::ReadPictureTags(path, 0, -1, {.inputFormat = "mpegvideo"});
    ASSERT_TRUE(tags.ok) << tags.error;
    EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{100, 101, 102, 103, 104, 105, 106, 107}));
}

TEST(OpenCompressedStream, RefusesCompressionsItCannotMake) {
    qelsim::CompressedStreamRequest request;
    request.compressionId = 12345;
    request.videoFormat = kVideoFormat_PAL;
    request.frameCount = 1;
    // A valid callback that draws nothing, so that the unknown id is the sole reason for the
    // refusal.
    request.picture = [](int64_t, const qelsim::PictureLayout&, uint8_t*) {};
    // Caught by hand rather than with EXPECT_THROW, because the code and the parameter of the
    // error are checked too.
    try {
        (void)qelsim::OpenCompressedStream(request);
        FAIL() << "opened";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "CORE_UNABLE_TO_DO");
        // Stops here if the parameter is missing, since the next line dereferences the pointer.
        ASSERT_NE(e.FindParam("uint32 vcid"), nullptr);
        EXPECT_EQ(*e.FindParam("uint32 vcid"), "12345");
    }
    // 160 with PAL is a known pair, so now the missing callback alone must cause the error.
    request.compressionId = 160;
    request.picture = nullptr;
    EXPECT_THROW((void)qelsim::OpenCompressedStream(request), XError);
}

}  // namespace

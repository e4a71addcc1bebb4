// The frame copies of the strategy base and the field merge of the common
// functions, checked against frames computed independently: the generator
// drawing the same picture without black lines, or a per-pixel formula.

#include <numeric>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "qelsim/Media.h"
#include "qelsim/Memory.h"

#include "ImportExport/common/ExportCommon.h"
#include "ImportExport/common/VideoExportStrategy.h"

namespace {

// Makes the two frame copies callable from the tests. The overrides exist only so that the class
// can be instantiated; the copies are called directly and not through ProcessSample.
class Copier : public VideoExportStrategy {
public:
    using VideoExportStrategy::StripBlackLinesAndMergeIntoFrame;
    using VideoExportStrategy::StripBlackLinesResizeAndMergeIntoFrame;
    using VideoExportStrategy::VideoExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
    void ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&, int32_t, int32_t,
                       NVS::AVideoSample*) override {}
};

// Every rendered picture uses this source and frame, so two renderings differ only by their
// layout. The resize test reads both numbers back from the result.
constexpr uint32_t kSource = 77;
constexpr int64_t kFrame = 1234;

// The height counts all lines of the buffer, black ones included, while top and bottom count black
// lines per field.
qelsim::PictureLayout Layout(int32_t width, int32_t height, int32_t fields, uint32_t layout,
                             int32_t top, int32_t bottom, uint32_t pixelFormat = FourCC("BGRA")) {
    qelsim::PictureLayout l;
    l.pixelFormat = pixelFormat;
    l.width = width;
    l.height = height;
    l.fieldCount = fields;
    l.frameLayout = layout;
    l.blankTop = top;
    l.blankBottom = bottom;
    return l;
}

std::vector<uint8_t> Render(const qelsim::PictureLayout& l) {
    std::vector<uint8_t> out(qelsim::PictureBytes(l));
    qelsim::RenderPicture(kSource, kFrame, l, out.data());
    return out;
}

VideoInfo_t InfoOf(const qelsim::PictureLayout& l) {
    VideoInfo_t info;
    info.width = static_cast<int16_t>(l.width);
    info.height = static_cast<int16_t>(l.height);
    info.blankTop = l.blankTop;
    info.blankBottom = l.blankBottom;
    info.frameLayout = {l.frameLayout, -1, false};
    return info;
}

videoVitals_t VitalsOf(const qelsim::PictureLayout& l) {
    videoVitals_t v;
    v.width = static_cast<int16_t>(l.width);
    v.fieldCount = static_cast<uint8_t>(l.fieldCount);
    // The field height still includes the black lines: a buffer of 54 lines in two fields gives
    // 27.
    v.fieldHeight = static_cast<int16_t>(l.height / l.fieldCount);
    return v;
}

// Caches the same setting that the copiers get, so both ways of reading it agree. It is cleared
// after each test because the cached pointer would outlive the fixture.
class FrameCopy : public ::testing::Test {
protected:
    void SetUp() override { SetCachedExportSetting(&setting); }
    void TearDown() override { SetCachedExportSetting(nullptr); }

    // Strips src (layout in) into a buffer of src's size; answers the kept bytes.
    std::vector<uint8_t> Strip(const qelsim::PictureLayout& in, int16_t* h = nullptr,
                               int16_t* w = nullptr) {
        std::vector<uint8_t> src = Render(in);
        // 0xEE marks bytes the copy did not write. The buffer has the size of the source, so there
        // is room behind the kept lines to see a copy that runs on too far.
        std::vector<uint8_t> dst(src.size(), 0xEE);
        Copier c(&setting, in.pixelFormat);
        c.StripBlackLinesAndMergeIntoFrame(reinterpret_cast<char*>(dst.data()),
                                           reinterpret_cast<char*>(src.data()), VitalsOf(in),
                                           InfoOf(in), 4, 1, h, w);
        return dst;
    }

    IExportSetting setting;
};

struct StripCase {
    const char* name;
    int32_t fields;
    uint32_t layout;
    int32_t top, bottom;
};

// Strips each layout and compares it with a picture drawn without black lines. For separated
// fields with 2 lines on top and 1 below, the input has 48 + 3 * 2 = 54 lines; each field of 27
// keeps 24, and the merged frame has 48 again.
TEST_F(FrameCopy, StripAndMergeGiveThePictureWithoutItsBlackLines) {
    setting.SetFullFrame(true);
    for (const StripCase& c :
         std::vector<StripCase>{{"progressive", 1, FourCC("FRAM"), 3, 2},
                                {"separated fields", 2, FourCC("SPFD"), 2, 1},
                                {"interleaved fields", 2, FourCC("IFLD"), 2, 1},
                                {"no black lines", 2, FourCC("SPFD"), 0, 0}}) {
        const int32_t picture = 48;
        // Black lines are multiplied by the field count because each field carries its own.
        const auto in = Layout(32, picture + (c.top + c.bottom) * c.fields, c.fields, c.layout,
                               c.top, c.bottom);
        int16_t h = 0, w = 0;
        const std::vector<uint8_t> got = Strip(in, &h, &w);
        // The same picture drawn without black lines, fields interleaved.
        const std::vector<uint8_t> want =
            Render(Layout(32, picture, c.fields, FourCC("IFLD"), 0, 0));
        EXPECT_EQ(h, picture) << c.name;
        EXPECT_EQ(w, 32) << c.name;
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << c.name;
        // Without black lines the result fills the whole buffer, and there is no byte behind it to
        // look at.
        if (got.size() > want.size()) {
            EXPECT_EQ(got[want.size()], 0xEE) << c.name;  // nothing beyond the kept lines
        }
    }
}

// Field two is dropped and each line of field one is written twice, so the height stays 40. The
// input has 46 lines; each field of 23 loses 3 and keeps 20.
TEST_F(FrameCopy, WithoutFullFramesEachLineOfFieldOneIsDoubled) {
    setting.SetFullFrame(false);
    for (const uint32_t layout : {FourCC("SPFD"), FourCC("IFLD")}) {
        const auto in = Layout(16, 40 + 2 * 3, 2, layout, 2, 1);
        int16_t h = 0;
        const std::vector<uint8_t> got = Strip(in, &h);
        const std::vector<uint8_t> frame = Render(Layout(16, 40, 2, FourCC("IFLD"), 0, 0));
        const size_t row = 16 * 4;
        EXPECT_EQ(h, 40);
        for (size_t line = 0; line < 40; ++line) {
            const size_t fieldOneLine = line & ~size_t(1);  // field one holds the even lines
            EXPECT_TRUE(std::equal(frame.begin() + fieldOneLine * row,
                                   frame.begin() + (fieldOneLine + 1) * row,
                                   got.begin() + line * row))
                << line;
        }
    }
}

// All cases have 8 lines. One field with 4 + 4 black lines leaves 0 and with 6 + 3 leaves -1; two
// fields of 4 lines leave 0 with 2 + 2 and -2 with 3 + 3. A negative count is refused too,
// although it would leave lines over.
TEST_F(FrameCopy, BlackLinesThatLeaveNoPictureAreRefusedBeforeAnyCopy) {
    setting.SetFullFrame(true);
    std::vector<uint8_t> src(16 * 4 * 8, 1), dst(src.size(), 0xEE);
    Copier c(&setting, FourCC("BGRA"));
    for (const auto& [fields, top, bottom] : std::vector<std::tuple<int, int, int>>{
             {1, 4, 4}, {1, 6, 3}, {2, 2, 2}, {2, -1, 0}, {2, 3, 3}}) {
        VideoInfo_t info = InfoOf(Layout(16, 8, fields, FourCC("SPFD"), top, bottom));
        try {
            c.StripBlackLinesAndMergeIntoFrame(
                reinterpret_cast<char*>(dst.data()), reinterpret_cast<char*>(src.data()),
                VitalsOf(Layout(16, 8, fields, 0, 0, 0)), info, 4, 1, nullptr, nullptr);
            ADD_FAILURE() << fields << " " << top << " " << bottom;
        } catch (const XError& e) {
            EXPECT_TRUE(e.FindCode("CORE_INVALID_VALUE"));
        }
        // The check has to come before the first copied byte, so the target still holds its fill.
        EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 0xEE));
    }
}

TEST(MakeFrameFrom2Fields, AnInterleavedFrameLosesTwiceItsBlackLinesAtTheTop) {
    const size_t row = 8 * 2;
    std::vector<char> src(1080 * row);
    // Each row is filled with its own number, modulo 256, so a copy that starts at the wrong row
    // shows.
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<char>(i / row);
    for (const short top : {0, 2}) {
        std::vector<char> dst(src.size(), 0);
        MakeFrameFrom2Fields(dst.data(), src.data(), 1080, 8, 2, 1, 0, 1, 0,
                             {FourCC("IFLD"), -1, false}, top, 0);
        // The count is per field and the frame holds two, so a top of 2 skips 4 rows and keeps
        // 1076. The rows after them must stay as they were.
        const size_t kept = 1080 - 2 * top;
        EXPECT_TRUE(std::equal(src.begin() + 2 * top * row, src.end(), dst.begin())) << top;
        EXPECT_TRUE(
            std::all_of(dst.begin() + kept * row, dst.end(), [](char b) { return b == 0; }));
    }
    std::vector<char> dst(src.size(), 0);
    // 2 lines on top and 2 below in both fields take all 8 rows, and a frame with no picture is an
    // error.
    EXPECT_THROW(MakeFrameFrom2Fields(dst.data(), src.data(), 8, 8, 2, 1, 0, 1, 0,
                                      {FourCC("IFLD"), -1, false}, 2, 2),
                 XError);
}

// --- centre crop or pad -------------------------------------------------------------

struct CropPadCase {
    // Source and target sizes in pixels. The horizontal margins are not listed because the test
    // derives them.
    int srcH, srcW, dstH, dstW;
    int padTop, skipTop;  // the worked margins
};

// The vertical margin is not plain half the difference: 480 into 486 has a half of 3 but pads 4 on
// top, and 26 into 20 skips 4. The horizontal margin is half the difference rounded down, so 5
// into 10 pads 2 on the left.
TEST(CenterCropOrPadImage, MatchesThePerPixelRuleForTheWorkedCases) {
    for (const CropPadCase& c : std::vector<CropPadCase>{{480, 6, 486, 6, 4, 0},
                                                         {480, 6, 481, 6, 0, 0},
                                                         {1088, 4, 1080, 4, 0, 4},
                                                         {20, 6, 20, 6, 0, 0},
                                                         {20, 5, 26, 10, 4, 0},
                                                         {26, 11, 20, 6, 0, 4},
                                                         {10, 3, 16, 3, 4, 0}}) {
        for (const uint8_t units : {1, 2}) {
            const int px = 4 * units;
            std::vector<uint8_t> src(size_t(c.srcH) * c.srcW * px);
            // The source holds the values 1 to 251 and no 0, so a blank pixel cannot pass for a
            // copied one.
            for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(1 + i % 251);
            // The fill is not 0, so the function must write the padding itself and cannot rely on
            // a cleared target.
            std::vector<uint8_t> dst(size_t(c.dstH) * c.dstW * px, 0x33);
            CenterCropOrPadImage(src.data(), c.srcH, c.srcW, dst.data(), c.dstH, c.dstW, 0, units);

            const int padLeft = c.dstW > c.srcW ? (c.dstW - c.srcW) / 2 : 0;
            const int skipLeft = c.srcW > c.dstW ? (c.srcW - c.dstW) / 2 : 0;
            int mismatches = 0;
            for (int y = 0; y < c.dstH; ++y) {
                for (int x = 0; x < c.dstW; ++x) {
                    // Maps a target row back to its source row. For 480 into 486, row 4 gives
                    // source row 0 and row 483 gives 479; row 484 gives 480, which is outside and
                    // must be blank.
                    const int sy = y - c.padTop + c.skipTop;
                    const int sx = x - padLeft + skipLeft;
                    const bool inside = sy >= 0 && sy < c.srcH && sx >= 0 && sx < c.srcW;
                    for (int b = 0; b < px; ++b) {
                        const uint8_t want = inside ? src[(size_t(sy) * c.srcW + sx) * px + b] : 0;
                        mismatches += dst[(size_t(y) * c.dstW + x) * px + b] != want;
                    }
                }
            }
            EXPECT_EQ(mismatches, 0)
                << c.srcH << "x" << c.srcW << " -> " << c.dstH << "x" << c.dstW;
        }
    }
}

TEST(CenterCropOrPadImage, PaddingRowsCountedFromTheResult) {
    // 480 lines into 486: 4 blank lines on top, 2 below.
    std::vector<uint8_t> src(480 * 4, 9), dst(486 * 4, 0x55);
    CenterCropOrPadImage(src.data(), 480, 1, dst.data(), 486, 1, 0, 1);
    // Source rows hold 9 and unwritten rows 0x55, so only rows the function cleared count as
    // blank.
    const auto isBlank = [&](int y) { return dst[y * 4] == 0; };
    int top = 0, bottom = 0;
    while (isBlank(top)) ++top;
    while (isBlank(485 - bottom)) ++bottom;
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 2);
    // A negative height must raise before it is used as a size.
    EXPECT_THROW(CenterCropOrPadImage(src.data(), -1, 1, dst.data(), 4, 1, 0, 1), XError);
}

// --- resize -------------------------------------------------------------------------

TEST_F(FrameCopy, ResizeGivesTheSettingsRasterAndKeepsThePicture) {
    // The target size comes from the setting and not from the source picture, which is 64 by 48
    // once its black lines are gone.
    setting.SetDestWidth(96);
    setting.SetDestHeight(64);
    setting.SetFullFrame(true);
    for (const auto& [fields, pixelFormat, bytes, factor] :
         std::vector<std::tuple<int, uint32_t, int, int>>{
             {1, FourCC("BGRA"), 4, 1}, {2, FourCC("BGRA"), 4, 1}, {2, FourCC("Y422"), 1, 2}}) {
        // With 3 + 1 black lines per field the input has 52 lines for one field and 56 for two.
        const auto in = Layout(64, 48 + 4 * fields, fields, FourCC("SPFD"), 3, 1, pixelFormat);
        std::vector<uint8_t> src = Render(in);
        // The result must be read as an interleaved frame without black lines, whatever the layout
        // of the input.
        const auto out = Layout(96, 64, fields, FourCC("IFLD"), 0, 0, pixelFormat);
        std::vector<uint8_t> dst(qelsim::PictureBytes(out), 0);
        Copier c(&setting, pixelFormat);
        int16_t h = 0, w = 0;
        c.StripBlackLinesResizeAndMergeIntoFrame(reinterpret_cast<char*>(dst.data()),
                                                 reinterpret_cast<char*>(src.data()), VitalsOf(in),
                                                 InfoOf(in), bytes, factor, &h, &w);
        EXPECT_EQ(h, 64);
        EXPECT_EQ(w, 96);
        // Scaled pixels cannot be compared with a drawn picture byte by byte, so the test reads
        // the tag carried in the picture. Finding it with the right frame and source shows that
        // the picture survived the strip, the resize and the merge.
        const auto tag = qelsim::ReadPictureTag(dst.data(), out);
        ASSERT_TRUE(tag) << fields;
        EXPECT_EQ(tag->frame, kFrame);
        EXPECT_EQ(tag->sourceId, kSource);
    }
}

// Unlike the copy without a resize, which doubles field one in this mode, the resizing copy
// refuses it. It does so even when source and target have the same size, and before it writes to
// the target.
TEST_F(FrameCopy, ResizeOfTwoFieldsWithoutFullFramesIsNotSupported) {
    setting.SetDestWidth(32);
    setting.SetDestHeight(32);
    setting.SetFullFrame(false);
    const auto in = Layout(32, 32, 2, FourCC("SPFD"), 0, 0);
    std::vector<uint8_t> src = Render(in), dst(src.size(), 0xEE);
    Copier c(&setting, FourCC("BGRA"));
    try {
        c.StripBlackLinesResizeAndMergeIntoFrame(reinterpret_cast<char*>(dst.data()),
                                                 reinterpret_cast<char*>(src.data()), VitalsOf(in),
                                                 InfoOf(in), 4, 1, nullptr, nullptr);
        FAIL();
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "Not Supported !");
    }
    EXPECT_EQ(dst, std::vector<uint8_t>(src.size(), 0xEE));
}

// Both allocations of the resizing copy must report a failure as the same error.
TEST_F(FrameCopy, AResizeThatGetsNoMemoryRaisesAllocationFailed) {
    setting.SetDestWidth(32);
    setting.SetDestHeight(32);
    setting.SetFullFrame(true);
    const auto in = Layout(32, 32, 2, FourCC("SPFD"), 0, 0);
    std::vector<uint8_t> src = Render(in), dst(src.size());
    Copier c(&setting, FourCC("BGRA"));
    for (const int failing : {1, 2}) {  // the field buffer, then the resize's own
        // Counts on from the allocations made so far, so 1 means the next one, whatever earlier
        // code has allocated.
        qelsim::FailAllocationAt(qelsim::AllocationCount() + failing);
        try {
            c.StripBlackLinesResizeAndMergeIntoFrame(
                reinterpret_cast<char*>(dst.data()), reinterpret_cast<char*>(src.data()),
                VitalsOf(in), InfoOf(in), 4, 1, nullptr, nullptr);
            ADD_FAILURE() << failing;
        } catch (const XError& e) {
            EXPECT_TRUE(e.FindCode("CORE_MEM_ALLOC_FAILED")) << failing;
        }
    }
    // Leaves no failure armed for code that runs after this test.
    qelsim::FailAllocationAt(0);
}

}  // namespace

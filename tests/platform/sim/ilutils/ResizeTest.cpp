#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "ilutils/ilUtils.h"
#include "qelsim/Media.h"
#include "qelsim/Memory.h"

namespace {

using namespace ilUtils;
using qelsim::PictureLayout;

PictureLayout Picture(const char (&format)[5], int bits, int32_t width, int32_t height) {
    PictureLayout l;
    l.pixelFormat = FourCC(format);
    l.componentBits = bits;
    l.width = width;
    l.height = height;
    return l;
}

int32_t Resize(const PictureLayout& from, const std::vector<uint8_t>& src, const PictureLayout& to,
               std::vector<uint8_t>& dst) {
    const bool yuv = from.pixelFormat == FourCC("Y422");
    return ilUtilsResize(src.data(), dst.data(), from.width, from.height, to.width, to.height,
                         yuv ? kIlColorSpaceYUV709 : kIlColorSpaceRGB, true,
                         from.componentBits == 10 ? kIlComponent16 : kIlComponent8, true, 0, 0);
}

struct ResizeCase {
    const char* name;
    PictureLayout from;
    int32_t width, height;
};

class ResizeFormats : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeFormats, KeepsTheGeneratedPictureReadable) {
    const ResizeCase& c = GetParam();
    std::vector<uint8_t> src(qelsim::PictureBytes(c.from));
    qelsim::RenderPicture(12, 3456, c.from, src.data());
    PictureLayout to = c.from;
    to.width = c.width;
    to.height = c.height;
    std::vector<uint8_t> dst(qelsim::PictureBytes(to));
    ASSERT_EQ(Resize(c.from, src, to, dst), kIlResizeOk);
    EXPECT_EQ(qelsim::ReadPictureTag(dst.data(), to), (qelsim::PictureTag{12, 3456}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ResizeFormats,
    testing::Values(ResizeCase{"BgraDown", Picture("BGRA", 8, 320, 240), 160, 90},
                    ResizeCase{"R888TenBitsUp", Picture("R888", 10, 160, 120), 352, 288},
                    ResizeCase{"Y422Down", Picture("Y422", 8, 720, 486), 320, 240},
                    ResizeCase{"Y422TenBitsUp", Picture("Y422", 10, 176, 144), 720, 576}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IlUtilsResize, CopiesAtTheSameSizeAndInterpolatesBetweenSamples) {
    const PictureLayout l = Picture("Y422", 8, 96, 84);
    std::vector<uint8_t> src(qelsim::PictureBytes(l)), dst(src.size());
    qelsim::RenderPicture(1, 2, l, src.data());
    ASSERT_EQ(Resize(l, src, l, dst), kIlResizeOk);
    EXPECT_EQ(dst, src);

    // One line of two RGB pixels 0 and 100 doubled in width: 0, 25, 75, 100.
    const std::vector<uint8_t> two{0, 0, 0, 0, 100, 100, 100, 100};
    std::vector<uint8_t> four(16);
    ASSERT_EQ(ilUtilsResize(two.data(), four.data(), 2, 1, 4, 1, kIlColorSpaceRGB, false,
                            kIlComponent8, false, 0, 0),
              kIlResizeOk);
    EXPECT_EQ(four, (std::vector<uint8_t>{0, 0, 0, 0, 25, 25, 25, 25, 75, 75, 75, 75, 100, 100, 100,
                                          100}));
}

TEST(IlUtilsResize, ReportsBadArgumentsAndAMissingWorkBufferWithoutWriting) {
    const std::vector<uint8_t> src(8 * 8 * 4, 50);
    std::vector<uint8_t> dst(8 * 8 * 4, 7);
    auto resize = [&](int32_t srcW, int32_t dstW, int32_t space, int32_t type) {
        return ilUtilsResize(src.data(), dst.data(), srcW, 4, dstW, 4, space, true, type, true, 0,
                             0);
    };
    EXPECT_EQ(resize(8, 0, kIlColorSpaceRGB, kIlComponent8), kIlResizeBadArgument);
    EXPECT_EQ(resize(8, 8, 9, kIlComponent8), kIlResizeBadArgument);
    EXPECT_EQ(resize(8, 8, kIlColorSpaceRGB, 4), kIlResizeBadArgument);
    EXPECT_EQ(resize(8, 7, kIlColorSpaceYUV601, kIlComponent8), kIlResizeBadArgument);  // odd 4:2:2
    EXPECT_EQ(ilUtilsResize(nullptr, dst.data(), 8, 4, 8, 4, kIlColorSpaceRGB, true, kIlComponent8,
                            true, 0, 0),
              kIlResizeBadArgument);

    qelsim::FailAllocationAt(qelsim::AllocationCount() + 1);
    EXPECT_EQ(resize(8, 8, kIlColorSpaceRGB, kIlComponent8), kIlResizeOutOfMemory);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 7));
    EXPECT_EQ(resize(8, 8, kIlColorSpaceRGB, kIlComponent8), kIlResizeOk);
}

}  // namespace

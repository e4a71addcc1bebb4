/*
 * Checks the routines that merge two separate fields into an interleaved frame and that exchange
 * field order in place. The merge is judged against a picture the simulator renders directly in
 * the target layout, so both renderings have to use the same content. Other tests feed invalid
 * rasters and pointers and expect an XError, with the destination of a refused merge unchanged.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "core/XError.h"
#include "engine/FieldUtils.h"
#include "qelsim/Media.h"

namespace {

using qelsim::PictureLayout;

// Each field has 28 picture lines plus its own blank lines above and below. With top 3 and bottom
// 1 that makes 32 lines a field and a height of 64.
PictureLayout Fields(uint32_t format, int bits, bool fieldOneTopped, int top, int bottom) {
    PictureLayout l;
    l.pixelFormat = format;
    l.componentBits = bits;
    l.width = 64;
    l.height = 2 * (28 + top + bottom);
    l.fieldCount = 2;
    l.frameLayout = FourCC("SPFD");
    l.blankTop = top;
    l.blankBottom = bottom;
    l.fieldOneTopped = fieldOneTopped;
    return l;
}

std::vector<uint8_t> Render(const PictureLayout& l) {
    std::vector<uint8_t> buf(qelsim::PictureBytes(l));
    // The first two arguments are fixed, so two layouts rendered here show the same content and
    // can be compared byte for byte.
    qelsim::RenderPicture(3, 77, l, buf.data());
    return buf;
}

struct MergeCase {
    uint32_t format;
    int bits;
    bool fieldOneTopped;
    int top, bottom;
};

class MergeFields : public testing::TestWithParam<MergeCase> {};

// Merging separate fields gives exactly the interleaved picture without the
// blank lines, field one on the side asked.
TEST_P(MergeFields, InterleavesTheFieldsWithoutTheirBlankLines) {
    const MergeCase& c = GetParam();
    const PictureLayout separate = Fields(c.format, c.bits, c.fieldOneTopped, c.top, c.bottom);
    PictureLayout interleaved = separate;
    interleaved.frameLayout = FourCC("IFLD");
    interleaved.blankTop = interleaved.blankBottom = 0;
    // The blank lines of both fields go: 64 lines with 3 above and 1 below leave 56.
    interleaved.height = separate.height - 2 * (c.top + c.bottom);

    const std::vector<uint8_t> src = Render(separate);
    std::vector<uint8_t> dst(qelsim::PictureBytes(interleaved));
    // A 10-bit component takes two bytes and an 8-bit one takes one. The units are then the
    // components in a pixel, so that units times bytes is the pixel size.
    const int32_t bytes = c.bits == 10 ? 2 : 1;
    const int32_t units = int32_t(qelsim::PictureBytesPerPixel(separate)) / bytes;
    GenericMakeFrameFrom2Fields(reinterpret_cast<const char*>(src.data()),
                                reinterpret_cast<char*>(dst.data()), separate.width,
                                separate.height, c.fieldOneTopped, bytes, units, 0, int16_t(c.top),
                                int16_t(c.bottom));
    EXPECT_EQ(dst, Render(interleaved));
}

INSTANTIATE_TEST_SUITE_P(Layouts, MergeFields,
                         testing::Values(MergeCase{FourCC("BGRA"), 8, true, 0, 0},
                                         MergeCase{FourCC("BGRA"), 8, false, 3, 1},
                                         MergeCase{FourCC("Y422"), 10, true, 2, 2},
                                         MergeCase{FourCC("R888"), 10, false, 0, 4}));

TEST(GenericMakeFrameFrom2Fields, RefusesRastersWithoutAPictureAndLeavesTheDestination) {
    // Room for 20 lines of 64 four-byte pixels. The 'x' filling shows whether a refused call wrote
    // anything.
    std::vector<char> src(64 * 4 * 20), dst(src.size(), 'x');
    auto merge = [&](int32_t height, int16_t top, int16_t bottom, const char* from) {
        GenericMakeFrameFrom2Fields(from, dst.data(), 64, height, 1, 4, 1, 0, top, bottom);
    };
    // In the second call each field has 10 lines, and 5 blank above plus 5 below leave none for
    // the picture.
    for (auto call : std::vector<std::function<void()>>{
             [&] { merge(19, 0, 0, src.data()); },  // odd height
             [&] { merge(20, 5, 5, src.data()); },  // no picture line left
             [&] { merge(20, -1, 0, src.data()); }, [&] { merge(20, 0, 0, nullptr); }}) {
        try {
            call();
            // Reached when the call returns without throwing.
            ADD_FAILURE() << "accepted";
        } catch (const XError& e) {
            EXPECT_EQ(e.GetCode(), "CORE_INVALID_VALUE");
        }
    }
    EXPECT_EQ(dst, std::vector<char>(src.size(), 'x'));
}

TEST(CheckAndChangeFieldOrder, SwapsLinePairsOnlyWhenTheOrderDiffers) {
    // Five rows of 2 pixels of 32 bits: rows 0-1 and 2-3 swap, row 4 stays.
    std::vector<char> frame(5 * 8);
    // A row is 2 pixels of 4 bytes, so each byte holds the number of its row and a moved row can
    // be told by its value.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = char(i / 8);
    std::vector<char> same = frame;
    CheckAndChangeFieldOrder(1, 1, same.data(), 5, 2, 32);
    EXPECT_EQ(same, frame);

    CheckAndChangeFieldOrder(0, 1, frame.data(), 5, 2, 32);
    for (size_t i = 0; i < frame.size(); ++i) {
        const int row = int(i / 8);
        const int expected = row == 4 ? 4 : (row % 2 == 0 ? row + 1 : row - 1);
        EXPECT_EQ(frame[i], char(expected)) << i;
    }

    // A generated frame put into the other order has field one on its odd lines.
    PictureLayout l = Fields(FourCC("BGRA"), 8, true, 0, 0);
    l.frameLayout = FourCC("IFLD");
    std::vector<uint8_t> picture = Render(l);
    CheckAndChangeFieldOrder(1, 0, reinterpret_cast<char*>(picture.data()), l.height, l.width, 32);
    // The layout now describes the changed picture, so that PictureLineOf gives the field expected
    // on each line.
    l.fieldOneTopped = false;
    // For a width of 64 this is pixel 5 * 64 / 8 + 2 = 42, byte 168 of the row. The value 235
    // there marks a line of field one.
    const size_t marker = size_t(5 * l.width / 8 + 2) * 4;  // field marker cell, top row
    for (int32_t line = 0; line < 8; ++line) {
        const bool bright = picture[size_t(line) * qelsim::PictureRowBytes(l) + marker] == 235;
        EXPECT_EQ(bright, qelsim::PictureLineOf(l, line).field == 1) << line;
    }

    EXPECT_THROW(CheckAndChangeFieldOrder(0, 1, nullptr, 5, 2, 32), XError);
    // 12 bits a pixel is refused even though the buffer is valid.
    EXPECT_THROW(CheckAndChangeFieldOrder(0, 1, frame.data(), 5, 2, 12), XError);
}

}  // namespace

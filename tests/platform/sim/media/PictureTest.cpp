/*
 * Checks the generated test pictures: where tag, reference cells and blank lines land in the
 * buffer, and that the tag can be read back. Make builds small layouts whose cells are a whole
 * number of pixels wide, and the parameterized test draws each one and examines it line by line
 * with PictureLineOf. Component and Luma read single values independently of qelsim's tag reader,
 * so an error shared by drawing and reading would still show. Later tests cover damaged pictures,
 * decoded luma planes and refused input.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "qelsim/Media.h"

namespace {

using qelsim::PictureLayout;
using qelsim::PictureTag;

// One component of pixel x on a buffer line, as an 8-bit value; for 10 bits
// also checks that the word is MSB-aligned.
int Component(const PictureLayout& l, const std::vector<uint8_t>& buf, int32_t line, int32_t x,
              int component) {
    // Ten-bit components take two bytes each, so pixel and row sizes in bytes must be divided by
    // this to count components.
    const size_t bytes = l.componentBits == 10 ? 2 : 1;
    const size_t perPixel = qelsim::PictureBytesPerPixel(l) / bytes;
    const uint8_t* p = buf.data() + size_t(line) * qelsim::PictureRowBytes(l) +
                       (size_t(x) * perPixel + size_t(component)) * bytes;
    if (bytes == 1) return p[0];
    // Low byte first. The ten bits fill the top of the word, and dividing by 4 brings them to 8
    // bits: 940 is stored as 0xEB00, the shift gives 940 again and the result is 235.
    const int w = p[0] | (p[1] << 8);
    EXPECT_EQ(w & 0x3F, 0) << "10-bit component not in the top bits";
    return (w >> 6) / 4;
}

// Luma of a pixel whichever the format (the cells used here are grey).
int Luma(const PictureLayout& l, const std::vector<uint8_t>& buf, int32_t line, int32_t x) {
    // Y422 stores Cb Y Cr Y, which puts luma at offset 1. In the RGB formats the components of a
    // grey cell are equal, so the first one will do.
    return Component(l, buf, line, x, l.pixelFormat == FourCC("Y422") ? 1 : 0);
}

struct LayoutCase {
    const char* name;
    PictureLayout layout;
};

// Becomes part of the test name, so a case name must be unique and use only letters, digits and
// underscores.
std::string CaseName(const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; }

// The array references accept exactly four characters plus the terminator, the length of a FourCC.
PictureLayout Make(const char (&format)[5], int bits, int fields, const char (&frameLayout)[5],
                   int top, int bottom, bool fieldOneTopped) {
    PictureLayout l;
    l.pixelFormat = FourCC(format);
    l.componentBits = bits;
    l.width = 96;
    // With two fields the blank lines count per field, leaving 7 * 6 = 42 picture lines in each.
    // Without blank lines the height is 84, or 12 lines for each of the seven rows of cells.
    l.height = 2 * (7 * 6 + top + bottom);
    l.fieldCount = fields;
    l.frameLayout = FourCC(frameLayout);
    l.blankTop = top;
    l.blankBottom = bottom;
    l.fieldOneTopped = fieldOneTopped;
    return l;
}

class PictureLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(PictureLayouts, DrawsTheTagInTheAskedLayoutAndReadsItBack) {
    const PictureLayout& l = GetParam().layout;
    // The 0xAA fill reveals bytes the renderer leaves untouched, since 170 matches none of the
    // values expected below.
    std::vector<uint8_t> buf(qelsim::PictureBytes(l), 0xAA);
    // 513 needs more than one byte and 70000 more than two, so a tag cut short would not read back
    // equal.
    qelsim::RenderPicture(513, 70000, l, buf.data());

    ASSERT_EQ(qelsim::ReadPictureTag(buf.data(), l), (PictureTag{513, 70000}));

    const bool yuv = l.pixelFormat == FourCC("Y422");
    // Eight columns of 12 pixels. Sampling 2 pixels into a cell avoids its edge, and for column 2
    // gives x = 26, an even pixel where a 4:2:2 pair begins, as the Cb and Cr offsets require.
    const int32_t cellW = l.width / 8;
    for (int32_t line = 0; line < l.height; ++line) {
        const qelsim::PictureLine source = qelsim::PictureLineOf(l, line);
        // A negative row marks a blank line, which must be black (16) over its full width.
        if (source.pictureRow < 0) {
            for (int32_t x = 0; x < l.width; ++x) ASSERT_EQ(Luma(l, buf, line, x), 16) << line;
            continue;
        }
        const bool topRow = source.pictureRow < qelsim::PictureActiveLines(l) / 7;
        // The reference cells are checked in the top seventh of the picture alone; lines of other
        // rows get no further check.
        if (!topRow) continue;
        // Field marker (column 5): bright on field one's lines, dark on field two's.
        EXPECT_EQ(Luma(l, buf, line, 5 * cellW + 2), source.field == 1 ? 235 : 16) << line;
        // Red reference (column 2): the red component where the format puts it.
        const int32_t red = 2 * cellW + 2;
        if (yuv) {
            EXPECT_EQ(Component(l, buf, line, red, 2), 240);  // Cr of the pair
            EXPECT_EQ(Component(l, buf, line, red, 0), 90);   // Cb
        } else {
            EXPECT_EQ(Component(l, buf, line, red, 2), 235);  // R
            EXPECT_EQ(Component(l, buf, line, red, 0), 16);   // B
            EXPECT_EQ(Component(l, buf, line, red, 3), 255);  // A: the maximum
        }
    }
}

// Combines the formats with both depths, one or two fields, either field on top, and uneven blank
// lines. Two fields with UDEF are stored one after the other, as the PictureLineOf test below
// shows.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureLayouts,
    testing::Values(
        LayoutCase{"BGRA8Progressive", Make("BGRA", 8, 1, "UDEF", 0, 0, true)},
        LayoutCase{"BGRA10Interleaved", Make("BGRA", 10, 2, "IFLD", 3, 2, true)},
        LayoutCase{"R888SeparateFieldsBottomFirst", Make("R888", 8, 2, "UDEF", 4, 0, false)},
        LayoutCase{"R888TenBitsBlankLines", Make("R888", 10, 1, "UDEF", 5, 3, true)},
        LayoutCase{"Y422InterleavedBottomFirst", Make("Y422", 8, 2, "IFLD", 2, 2, false)},
        LayoutCase{"Y422TenBitsSeparate", Make("Y422", 10, 2, "SPFD", 1, 1, true)}),
    CaseName);

TEST(PictureLineOf, MapsBufferLinesToFieldsAndPictureRows) {
    // Interleaved, field one at the bottom: the even lines are field two.
    const PictureLayout il = Make("BGRA", 8, 2, "IFLD", 1, 1, false);
    EXPECT_EQ(qelsim::PictureLineOf(il, 0).pictureRow, -1);
    EXPECT_EQ(qelsim::PictureLineOf(il, 1).pictureRow, -1);
    EXPECT_EQ(qelsim::PictureLineOf(il, 2).field, 2);
    EXPECT_EQ(qelsim::PictureLineOf(il, 2).pictureRow, 0);
    EXPECT_EQ(qelsim::PictureLineOf(il, 3).field, 1);
    EXPECT_EQ(qelsim::PictureLineOf(il, 3).pictureRow, 1);
    EXPECT_EQ(qelsim::PictureLineOf(il, il.height - 1).pictureRow, -1);

    // Separate fields, field one on top: field one's first picture line is row 0,
    // field two's first is row 1.
    const PictureLayout sp = Make("BGRA", 8, 2, "UDEF", 2, 0, true);
    const int32_t half = sp.height / 2;
    EXPECT_EQ(qelsim::PictureLineOf(sp, 2).field, 1);
    EXPECT_EQ(qelsim::PictureLineOf(sp, 2).pictureRow, 0);
    EXPECT_EQ(qelsim::PictureLineOf(sp, half + 2).field, 2);
    EXPECT_EQ(qelsim::PictureLineOf(sp, half + 2).pictureRow, 1);
    // One buffer line further in a field is two picture rows further down, from 1 to 3.
    EXPECT_EQ(qelsim::PictureLineOf(sp, half + 3).pictureRow, 3);
}

TEST(ReadPictureTag, FindsNoTagInBlackOrDamagedPictures) {
    const PictureLayout l = Make("BGRA", 8, 1, "UDEF", 0, 0, true);
    std::vector<uint8_t> buf(qelsim::PictureBytes(l));
    qelsim::RenderBlack(l, buf.data());
    EXPECT_EQ(qelsim::ReadPictureTag(buf.data(), l), std::nullopt);
    // A black picture still has full alpha.
    EXPECT_EQ(Component(l, buf, 0, 0, 3), 255);

    // One payload cell flipped: the CRC no longer matches.
    qelsim::RenderPicture(1, 2, l, buf.data());
    const size_t row = qelsim::PictureRowBytes(l);
    for (int32_t line = 6 * l.height / 7; line < l.height; ++line) {
        for (size_t i = 0; i < row / 8; ++i) buf[size_t(line) * row + i] ^= 0xFF;
    }
    EXPECT_EQ(qelsim::ReadPictureTag(buf.data(), l), std::nullopt);
}

TEST(ReadPictureTag, ReadsADecodedLumaPlaneWithinItsActiveLines) {
    // A frame whose blank lines the file kept: read with the active lines only.
    PictureLayout l = Make("Y422", 8, 2, "IFLD", 16, 0, true);
    // Replaces the size Make computed, so the buffer must be allocated after this. The 16 blank
    // lines per field make 32 in the frame, leaving 576 of 608.
    l.width = 720;
    l.height = 608;
    std::vector<uint8_t> buf(qelsim::PictureBytes(l));
    qelsim::RenderPicture(7, 123456, l, buf.data());
    std::vector<uint8_t> luma(size_t(l.width) * size_t(l.height));
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x)
            luma[size_t(y * l.width + x)] = uint8_t(Luma(l, buf, y, x));
    }
    const qelsim::LumaPlane plane{luma.data(), l.width, l.height, l.width};
    EXPECT_EQ(qelsim::ReadPictureTag(plane, 32), (PictureTag{7, 123456}));
    // Both calls skip 32 lines. Without a count the picture runs to the end of the plane, which is
    // the same here because 32 + 576 = 608.
    EXPECT_EQ(qelsim::ReadPictureTag(plane, 32, 576), (PictureTag{7, 123456}));
}

TEST(RenderPicture, RefusesTagsAndLayoutsItCannotDraw) {
    PictureLayout l = Make("BGRA", 8, 1, "UDEF", 0, 0, true);
    std::vector<uint8_t> buf(qelsim::PictureBytes(l));
    // The layout and buffer are valid, so the tag is what gets refused. This source needs a
    // seventeenth bit.
    EXPECT_THROW(qelsim::RenderPicture(0x10000, 0, l, buf.data()), std::out_of_range);
    EXPECT_THROW(qelsim::RenderPicture(0, qelsim::kMaxPictureFrame + 1, l, buf.data()),
                 std::out_of_range);
    EXPECT_THROW(qelsim::RenderPicture(0, -1, l, buf.data()), std::out_of_range);

    const std::vector<PictureLayout> bad = [] {
        // Six copies of one layout, each spoiled in a single respect, so a missing exception
        // points to one check. For the fifth, 40 + 3 blank lines exceed the 42 lines of a field.
        std::vector<PictureLayout> v(6, Make("Y422", 8, 2, "IFLD", 0, 0, true));
        v[0].pixelFormat = FourCC("ABCD");
        v[1].componentBits = 12;
        v[2].width = 95;                           // odd 4:2:2 width
        v[3].height = 85;                          // odd with two fields
        v[4].blankTop = 40, v[4].blankBottom = 3;  // no picture lines
        v[5].fieldCount = 3;
        return v;
    }();
    for (const auto& layout : bad) {
        // A bad layout raises invalid_argument, while a tag out of range raises out_of_range.
        EXPECT_THROW(qelsim::CheckPictureLayout(layout), std::invalid_argument);
    }
}

}  // namespace

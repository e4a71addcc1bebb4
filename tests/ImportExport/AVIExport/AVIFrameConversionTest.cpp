// The conversion of a delivered frame into the AVI bitmap: bottom-up rows,
// scaling, centring with its padding, line doubling, the two-field merge and
// the level expansion, read back from the file's '00db' chunks.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"

#include "AviStreamRig.h"

namespace {

using namespace avitest;

constexpr QEL::AttrFrameLayout kUndefined{0x55444546, -1, false};    // 'UDEF'
constexpr QEL::AttrFrameLayout kInterleaved{0x49464C44, -1, false};  // 'IFLD'

// A frame of `lines` lines of `width` pixels whose line l has B = base + l,
// G = 100 + pixel, R = 200, A = 255.
std::vector<uint8_t> Lines(int32_t lines, int32_t width, uint8_t base = 20) {
    std::vector<uint8_t> f(size_t(lines) * width * 4);
    for (int32_t l = 0; l < lines; ++l) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &f[(size_t(l) * width + x) * 4];
            p[0] = uint8_t(base + l);
            p[1] = uint8_t(100 + x);
            p[2] = 200;
            p[3] = 255;
        }
    }
    return f;
}

// The B of pixel `column` of each bitmap row, top row first, and the G of
// the pixels of row `row` (counted from the top).
struct Picture {
    std::vector<int> rows;
    std::vector<int> columns;
};

Picture Read(const qeltest::AviChunk& chunk, int32_t height, int32_t width, int32_t row = 0,
             int32_t column = 0) {
    Picture p;
    for (int32_t y = height - 1; y >= 0; --y) {
        p.rows.push_back(chunk.data[(size_t(y) * width + size_t(column)) * 4]);
    }
    const size_t stored = size_t(height - 1 - row);  // bottom-up
    for (int32_t x = 0; x < width; ++x) {
        p.columns.push_back(chunk.data[(stored * width + x) * 4 + 1]);
    }
    return p;
}

struct Conversion {
    const char* name;
    int32_t fields, linesPerField, width;
    int32_t top, bottom;
    QEL::AttrFrameLayout layout;
    int32_t outHeight, outWidth;
    int32_t sizing;
    uint8_t bothFields;
    // B of each output row's first picture pixel, top first (-1: padding, 16)
    std::vector<int> rows;
    std::vector<int> columns;  // G of each output pixel of the first picture row
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class AVIFrameConversion : public testing::TestWithParam<Conversion> {};

INSTANTIATE_TEST_SUITE_P(
    Paths, AVIFrameConversion,
    testing::Values(
        // The rows go bottom-up into the bitmap and come out as they were.
        Conversion{"SameRaster",
                   1,
                   3,
                   4,
                   0,
                   0,
                   kUndefined,
                   3,
                   4,
                   0,
                   0,
                   {20, 21, 22},
                   {100, 101, 102, 103}},
        // Nearest-neighbour: first and last rows and pixels are the source's.
        Conversion{
            "ScaledDown", 1, 5, 5, 0, 0, kUndefined, 3, 3, 0, 0, {20, 22, 24}, {100, 102, 104}},
        Conversion{"ScaledUpWithoutBlackLines",
                   1,
                   5,
                   2,
                   1,
                   1,
                   kUndefined,
                   5,
                   3,
                   0,
                   0,
                   {21, 21, 22, 22, 23},
                   {100, 100, 101}},
        // One row or one column takes the first source line or pixel.
        Conversion{"OneRow", 1, 4, 3, 0, 0, kUndefined, 1, 3, 0, 0, {20}, {100, 101, 102}},
        Conversion{"OneColumn", 1, 4, 3, 0, 0, kUndefined, 4, 1, 0, 0, {20, 21, 22, 23}, {100}},
        // Scaling reads the first field only: every second line of 'IFLD'.
        Conversion{
            "ScaledInterleaved", 2, 3, 2, 0, 0, kInterleaved, 3, 2, 0, 0, {20, 22, 24}, {100, 101}},
        Conversion{"ScaledSeparateFields",
                   2,
                   3,
                   2,
                   0,
                   0,
                   kUndefined,
                   3,
                   2,
                   0,
                   0,
                   {20, 21, 22},
                   {100, 101}},
        // Centring pads with an even number of lines above the picture.
        Conversion{"CentredPadded",
                   1,
                   2,
                   2,
                   0,
                   0,
                   kUndefined,
                   7,
                   4,
                   2,
                   0,
                   {-1, -1, 20, 21, -1, -1, -1},
                   {-1, 100, 101, -1}},
        Conversion{"CentredCropped", 1, 6, 4, 0, 0, kUndefined, 2, 2, 2, 0, {22, 23}, {101, 102}},
        // Line doubling of the first field.
        Conversion{"CentredDoubledInterleaved",
                   2,
                   2,
                   2,
                   0,
                   0,
                   kInterleaved,
                   4,
                   2,
                   2,
                   0,
                   {20, 20, 22, 22},
                   {100, 101}},
        Conversion{"CentredDoubledSeparate",
                   2,
                   2,
                   2,
                   0,
                   0,
                   kUndefined,
                   4,
                   2,
                   2,
                   0,
                   {20, 20, 21, 21},
                   {100, 101}},
        // Both fields of an interleaved frame at its own raster: merged as they lie.
        Conversion{
            "MergedFields", 2, 2, 2, 0, 0, kInterleaved, 4, 2, 0, 1, {20, 21, 22, 23}, {100, 101}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(AVIFrameConversion, BitmapRows) {
    const Conversion& c = GetParam();
    StreamRig rig(c.outWidth, c.outHeight);
    rig.video.sizingMode = c.sizing;
    rig.video.bothFields = c.bothFields;
    rig.video.fieldCount = c.fields;
    rig.Open();
    AVIVideoStream* stream = rig.Video();
    stream->SetGeometry(c.fields, c.linesPerField, c.width, c.top, c.bottom, c.layout);
    std::vector<uint8_t> frame = Lines(c.fields * c.linesPerField, c.width);
    stream->WriteFrame(reinterpret_cast<char*>(frame.data()), uint32_t(frame.size()));
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    const auto chunks = avi.Chunks("00db");
    ASSERT_EQ(chunks.size(), 1u);
    ASSERT_EQ(chunks[0]->size, uint32_t(c.outHeight * c.outWidth * 4));
    int32_t firstPictureRow = 0;
    while (c.rows[size_t(firstPictureRow)] < 0) ++firstPictureRow;
    int32_t firstPictureColumn = 0;
    while (c.columns[size_t(firstPictureColumn)] < 0) ++firstPictureColumn;
    const Picture p =
        Read(*chunks[0], c.outHeight, c.outWidth, firstPictureRow, firstPictureColumn);
    std::vector<int> rows = c.rows;
    std::vector<int> columns = c.columns;
    for (int& v : rows) v = v < 0 ? 16 : v;
    for (int& v : columns) v = v < 0 ? 16 : v;
    EXPECT_EQ(p.rows, rows);
    EXPECT_EQ(p.columns, columns);
}

// Full range: the padding is 0 on every byte, the levels of the delivered
// buffer are expanded in place (once: a repeat writes the bitmap as it was).
TEST(AVIFrameConversionLevels, FullRangeExpandsTheCallersBufferAndPadsWithZero) {
    StreamRig rig(2, 4);
    rig.video.sizingMode = 2;
    rig.video.ccirLevels = 0;
    rig.Open();
    AVIVideoStream* stream = rig.Video();
    stream->SetGeometry(1, 2, 2, 0, 0, kUndefined);
    std::vector<uint8_t> frame = Lines(2, 2, 16);  // B 16 and 17
    stream->WriteFrame(reinterpret_cast<char*>(frame.data()), uint32_t(frame.size()));
    EXPECT_EQ(frame[0], 0);    // B 16 became 0 in the caller's buffer
    EXPECT_EQ(frame[2], 214);  // and R 200 became 214
    stream->RepeatFrame();
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    const auto chunks = avi.Chunks("00db");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]->data, chunks[1]->data);
    // Two padding rows above the picture (an even number), stored bottom-up:
    // the picture's lines 1 and 0, then the padding.
    const auto& d = chunks[0]->data;
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[8], 0);
    for (size_t i = 16; i < d.size(); ++i) EXPECT_EQ(d[i], 0) << i;
}

// A later play may deliver larger frames: the work buffer grows with them.
TEST(AVIFrameConversionLevels, WorkBufferGrowsForLargerFrames) {
    StreamRig rig(8, 8);
    rig.video.sizingMode = 2;
    rig.Open();
    AVIVideoStream* stream = rig.Video();
    stream->SetGeometry(1, 2, 2, 0, 0, kUndefined);
    std::vector<uint8_t> small = Lines(2, 2);
    stream->WriteFrame(reinterpret_cast<char*>(small.data()), uint32_t(small.size()));
    stream->SetGeometry(1, 8, 8, 0, 0, kUndefined);
    std::vector<uint8_t> large = Lines(8, 8);
    stream->WriteFrame(reinterpret_cast<char*>(large.data()), uint32_t(large.size()));
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    const auto chunks = avi.Chunks("00db");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(Read(*chunks[1], 8, 8).rows, (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27}));
}

// Bad geometry gets an error, not a read beyond the buffer.
TEST(AVIFrameConversionLevels, GeometryWithoutLinesOrAShortBufferIsRefused) {
    StreamRig rig(4, 4);
    rig.Open();
    AVIVideoStream* stream = rig.Video();
    std::vector<uint8_t> frame = Lines(4, 4);
    stream->SetGeometry(1, 4, 4, 2, 2, kUndefined);
    EXPECT_THROW(stream->WriteFrame(reinterpret_cast<char*>(frame.data()), 0), XError);
    stream->SetGeometry(1, 4, 4, 0, 0, kUndefined);
    EXPECT_THROW(stream->WriteFrame(reinterpret_cast<char*>(frame.data()), 10), XError);
    const auto avi = rig.Finish();
    ASSERT_TRUE(avi.ok) << avi.error;
    EXPECT_TRUE(avi.chunks.empty());
}

}  // namespace

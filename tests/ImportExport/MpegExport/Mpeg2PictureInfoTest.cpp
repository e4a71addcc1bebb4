/*
 * Tests the start code search and the picture header reader, first on hand-written bytes and then
 * on streams that FFmpeg encodes on the spot. The hand-written bytes go into heap buffers of
 * exactly their size before they are read. The stream tests encode 14 frames, take FFmpeg's view
 * from TracePictures, cut the file at the packet sizes it reports and compare picture by picture.
 * A coding type of 0 stands for no usable picture type.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "Mpeg2Trace.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t Size(const Bytes& b) { return int32_t(b.size()); }

// Bytes copied into a buffer of exactly their size, so that ASan sees any
// read past the end.
struct Exact {
    // An empty input still gives a non-null pointer, since new of zero elements does, so the Empty
    // case tests a size of 0 and not a null pointer.
    explicit Exact(const Bytes& b) : data(new uint8_t[b.size()]), size(Size(b)) {
        std::copy(b.begin(), b.end(), data.get());
    }
    std::unique_ptr<uint8_t[]> data;
    int32_t size;
};

// The answer points at the first zero of the prefix, not at the code byte. The code 0xB8 occurs
// twice, with prefixes at offsets 6 and 10, and the earlier one wins.
TEST(FindMpeg2StartCode, FindsTheFirstStartCodeOfTheCode) {
    const Bytes b = {0x12, 0x00, 0x00, 0x01, 0xB3, 0x44, 0x00,
                     0x00, 0x01, 0xB8, 0x00, 0x00, 0x01, 0xB8};
    Exact e(b);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, 0xB3), e.data.get() + 1);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, 0xB8), e.data.get() + 6);
}

// The picture start code is at offset 0 and the GOP start code at offset 6. The search for the GOP
// code ends at the picture and gives null, so a header that follows a picture is not taken for one
// in front of it.
TEST(FindMpeg2StartCode, StopsAtAPictureStartCodeUnlessItIsAskedFor) {
    const Bytes b = {0x00, 0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x00, 0x01, 0xB8, 0x00};
    Exact e(b);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, kMpeg2GopStartCode), nullptr);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, kMpeg2PictureStartCode), e.data.get());
}

TEST(FindMpeg2StartCode, FindsAPrefixThatOverlapsLeadingZeros) {
    // 00 00 00 01 B3: the prefix starts at the second zero.
    const Bytes b = {0x00, 0x00, 0x00, 0x01, 0xB3};
    Exact e(b);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, 0xB3), e.data.get() + 1);
}

// The start code fills bytes 1 to 4, so a size of 5 is the smallest that finds it. Zero and
// negative sizes give null, and so does a null pointer with a positive size.
TEST(FindMpeg2StartCode, CountsOnlyStartCodesWhollyInsideTheSize) {
    const Bytes b = {0x55, 0x00, 0x00, 0x01, 0xB3};
    Exact e(b);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), 4, 0xB3), nullptr);  // code byte outside
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), 3, 0xB3), nullptr);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), 0, 0xB3), nullptr);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), -5, 0xB3), nullptr);
    EXPECT_EQ(FindMpeg2StartCode(nullptr, 16, 0xB3), nullptr);
    EXPECT_EQ(FindMpeg2StartCode(e.data.get(), e.size, 0xB3), e.data.get() + 1);
}

struct PictureCase {
    // Becomes the end of the test name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    Bytes bytes;
    uint32_t type;
    uint32_t temporalReference;
};

class GetMpeg2PictureInfoCases : public testing::TestWithParam<PictureCase> {};

// After the start code come ten bits of temporal reference and then three bits of coding type. For
// example, 0xFF 0xD8 is 1111111111 011 000, which gives reference 1023 and type 3, a B picture.
TEST_P(GetMpeg2PictureInfoCases, ReadsTheFirstPictureHeader) {
    Exact e(GetParam().bytes);
    Mpeg2PictureInfo info = GetMpeg2PictureInfo(e.data.get(), e.size);
    EXPECT_EQ(info.pictureCodingType, GetParam().type);
    EXPECT_EQ(info.temporalReference, GetParam().temporalReference);
}

// A sequence header and a GOP header before the picture header, as the first
// picture of a GOP carries them.
Bytes SequenceAndGop() {
    return {0x00, 0x00, 0x01, 0xB3, 0x0B, 0x00, 0x90, 0x13, 0xFF, 0xFF,
            0xE0, 0x18, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Coding types 0 and 4 are both reported as 0 while the temporal reference is kept: 0x00 0x60
// holds reference 1 and type 4, and the result is reference 1 and type 0. A header cut off before
// the coding type gives 0 for both, even where the first eight bits of the reference are there.
INSTANTIATE_TEST_SUITE_P(
    Headers, GetMpeg2PictureInfoCases,
    testing::Values(
        PictureCase{"IWithReference63", {0x00, 0x00, 0x01, 0x00, 0x0F, 0xC8}, 1, 63},
        PictureCase{"PAfterSequenceAndGop",
                    Concat(SequenceAndGop(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x90, 0xFF, 0xF8}), 2,
                    2},
        PictureCase{"BWithLargestReference", {0x00, 0x00, 0x01, 0x00, 0xFF, 0xD8, 0x00}, 3, 1023},
        PictureCase{"CodingType4IsNone", {0x00, 0x00, 0x01, 0x00, 0x00, 0x60}, 0, 1},
        PictureCase{"CodingType0IsNone", {0x00, 0x00, 0x01, 0x00, 0x01, 0x00}, 0, 4},
        PictureCase{"NoPictureHeader", SequenceAndGop(), 0, 0},
        PictureCase{"HeaderEndsAfterStartCode", {0x00, 0x00, 0x01, 0x00}, 0, 0},
        PictureCase{"HeaderEndsBeforeCodingType", {0x00, 0x00, 0x01, 0x00, 0x0F}, 0, 0},
        PictureCase{"Empty", {}, 0, 0}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// --- Against FFmpeg's own reading of real streams ---------------------------

struct StreamCase {
    const char* name;
    const char* encoderOptions;
};

class GetMpeg2PictureInfoAgreesWithFfmpeg : public testing::TestWithParam<StreamCase> {};

TEST_P(GetMpeg2PictureInfoAgreesWithFfmpeg, OnEveryPictureOfTheStream) {
    TempDir dir;
    const std::string file = dir / "stream.m2v";
    std::vector<std::string> encode;
    std::istringstream words(
        "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 14 -c:v mpeg2video -f mpeg2video " +
        std::string(GetParam().encoderOptions));
    // The options are split at white space, so none may contain a blank. The file path is added
    // afterwards as one argument and may.
    for (std::string w; words >> w;) encode.push_back(w);
    encode.push_back(file);
    ASSERT_EQ(qeltest::RunFfmpeg(encode), "");
    const Bytes stream = qeltest::ReadWholeFile(file);
    const auto traced = TracePictures(file);
    ASSERT_EQ(traced.size(), 14u);

    const auto types = ExpectPictureInfoAsTraced(SplitAsTraced(stream, traced), traced);
    const bool sawB = std::count(types.begin(), types.end(), kMpeg2PictureB) > 0;
    // B pictures have to appear exactly when the options do not switch them off. Without this
    // check a stream that happened to hold none would pass as a test of type 3.
    EXPECT_EQ(sawB, std::string(GetParam().encoderOptions).find("-bf 0") == std::string::npos);
}

// The GOP lengths of 6, 5 and 4 are below the 14 encoded frames, so each stream spans more than
// one GOP.
INSTANTIATE_TEST_SUITE_P(
    Streams, GetMpeg2PictureInfoAgreesWithFfmpeg,
    testing::Values(StreamCase{"OpenGopWithBPictures", "-g 6 -bf 2"},
                    StreamCase{"Interlaced", "-g 5 -bf 2 -flags +ildct+ilme -top 1"},
                    StreamCase{"IAndPOnly", "-g 4 -bf 0"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

}  // namespace

// The XDCAM HD encoder's own pieces: its sizes, its header (partition pack,
// primer, MPEG video descriptor), the index entries of open GOPs and the
// refusals.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Assert.h"
#include "qelsim/Console.h"

#include "HdFileLayout.h"
#include "HdMuxDriver.h"
#include "MxfReader.h"
#include "support/TempDir.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::KLV;
using mxftest::UL;

Bytes Header(mxf::XdcamHDEncode& enc) {
    mxf::BufferImp buffer(8192);
    EXPECT_TRUE(enc.WriteHeaderPartition(&buffer));
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

const KLV* FindSet(const std::vector<KLV>& klvs, uint8_t kind, size_t n = 0) {
    const auto key = UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.00.00");
    for (const KLV& k : klvs) {
        auto generic = k.key;
        generic[14] = 0;
        if (generic == key && k.key[14] == kind && n-- == 0) return &k;
    }
    return nullptr;
}

TEST(XdcamHDEncode, SizesItsIndexSegmentsAndPictureSlotsOnTheirGrids) {
    const std::pair<uint32_t, uint32_t> segments[] = {{1, 512},    {15, 512},   {16, 1024},
                                                      {240, 4096}, {300, 5120}, {600, 9728}};
    for (auto [entries, size] : segments) {
        EXPECT_EQ(mxf::XdcamHDEncode::IndexSegmentSize(entries), size) << entries;
    }
    // A picture element gains at least a fill item within its 2048-byte slots.
    const std::pair<uint32_t, uint32_t> pictures[] = {
        {0, 0}, {1, 2048}, {2007, 2048}, {2008, 4096}, {100000, 100352}};
    for (auto [length, slot] : pictures) {
        EXPECT_EQ(mxf::XdcamHDEncode::PictureSlotSize(length), slot) << length;
    }
}

TEST(XdcamHDEncode, TakesItsNominalPictureSizeFromTheBitRate) {
    struct Case {
        qelsim::EncoderSettings video;
        uint32_t pictureBytes, partitionFrames;
    };
    for (const Case& c : {Case{hdtest::Xdcam422(), 250000, 240},
                          Case{qelsim::XdcamHdSettings(35, 30000, 1001, true), 145979, 300}}) {
        const NvMxfComposition comp = hdtest::HdComposition(c.video, 2, 10);
        mxf::XdcamHDEncode enc(&comp);
        uint32_t slot = 0, largest = 0;
        EXPECT_TRUE(enc.GetVideoFrameSizes(&slot, &largest));
        EXPECT_EQ(slot, c.pictureBytes);
        EXPECT_EQ(largest, c.pictureBytes);
        EXPECT_EQ(enc.GetContentPackageSize(), 0u);
        EXPECT_EQ(enc.GetEditUnitsPerBodyPartition(), c.partitionFrames);
        EXPECT_EQ(
            mxftest::Of(UL("06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00")),
            Bytes(enc.GetEssenceContainerLabel().begin(), enc.GetEssenceContainerLabel().end()));
    }
}

TEST(XdcamHDEncode, IsOnlyForLongGopHd) {
    NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    comp.SetVideoFormat(mxf::ksVideoFormat_DV25);
    qelsim::ExpectAssertion("ftpComp->GetVideoFormat() == ksVideoFormat_LongGOP");
    EXPECT_THROW(mxf::XdcamHDEncode{&comp}, qelsim::AssertionFailure);
}

TEST(XdcamHDEncode, WritesPicturesOnlyThroughTheLongGopPath) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncode enc(&comp);
    mxf::BufferImp buffer(8192);
    const uint8_t picture[4] = {0, 0, 1, 0};
    qelsim::ExpectAssertion(
        "it is an error to call this function, please call BuildVideoFrameLongGOP instead");
    EXPECT_THROW(enc.AddVideoFrame(picture, 4, &buffer), qelsim::AssertionFailure);
    EXPECT_EQ(enc.GetFrameCount(), 0u);
}

TEST(XdcamHDEncode, RefusesAnEmptyPictureWithoutCountingIt) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncode enc(&comp);
    mxf::BufferImp buffer(8192);
    ASSERT_TRUE(enc.WriteHeaderPartition(&buffer));
    const uint64_t offset = enc.GetFileOffset();
    const uint8_t picture[4] = {0, 0, 1, 0};
    const Mpeg2PictureInfo info{kMpeg2PictureI, 0};
    EXPECT_FALSE(enc.BuildVideoFrameLongGOP(picture, 0, &buffer, info));
    EXPECT_FALSE(enc.BuildVideoFrameLongGOP(nullptr, 4, &buffer, info));
    EXPECT_EQ(enc.GetFrameCount(), 0u);
    EXPECT_EQ(enc.GetIndexEntryCount(), 0u);
    EXPECT_EQ(enc.GetFileOffset(), offset);
}

TEST(XdcamHDEncode, StopsOnAPictureTheIndexCannotTell) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncode enc(&comp);
    mxf::BufferImp buffer(8192);
    const uint8_t picture[8] = {0, 0, 1, 0};
    qelsim::ExpectAssertion("should never happen");
    EXPECT_THROW(enc.BuildVideoFrameLongGOP(picture, 8, &buffer, {kMpeg2PictureNone, 0}),
                 qelsim::AssertionFailure);
    qelsim::ExpectAssertion("m_curIFrameTableIndex+pictureInfo.temporalRef < MAX_INDEX_ENTRY");
    EXPECT_THROW(enc.BuildVideoFrameLongGOP(picture, 8, &buffer, {kMpeg2PictureI, 600}),
                 qelsim::AssertionFailure);
    EXPECT_EQ(enc.GetFrameCount(), 0u);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

// With K = 8: pack and fill 512, primer 1810, metadata 9670, fill to 12288.
TEST(XdcamHDEncode, HeaderHoldsPackPrimerAndMetadataOnTheGrid) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 8, 300);
    mxf::XdcamHDEncode enc(&comp);
    const Bytes header = Header(enc);
    ASSERT_EQ(header.size(), 12288u);
    EXPECT_EQ(enc.GetFileOffset(), 12288u);

    Expect pack;
    pack.K(UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.04.00")).U(0x83, 1).U(136, 3);
    pack.U(1, 2).U(2, 2).U(512, 4).U(0, 8).U(0, 8).U(0, 8).U(11776, 8).U(0, 8).U(0, 4).U(0, 8);
    pack.U(0, 4).K(hdtest::kOP1a).U(3, 4).U(16, 4);
    pack.K(hdtest::kMpeg2Label).K(hdtest::kAES3Label).K(hdtest::kMultipleLabel);
    ASSERT_EQ(Bytes(header.begin(), header.begin() + 156), pack.bytes);

    const auto klvs = mxftest::ParseKLVs(header);
    ASSERT_GE(klvs.size(), 3u);
    EXPECT_TRUE(mxftest::IsFill(klvs[1]));
    EXPECT_EQ(klvs[1].End(), 512u);
    const KLV& primer = klvs[2];
    EXPECT_EQ(primer.key, UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00"));
    EXPECT_EQ(primer.length, 1790u);
    EXPECT_EQ(BE(primer.value, 4), 99u);
    EXPECT_EQ(BE(primer.value + 4, 4), 18u);
    // The entries after the 82 of every header, as the HD header adds them.
    const std::vector<std::pair<uint16_t, std::string>> added = {
        {0x3d0a, "06.0e.2b.34.01.01.01.05.04.02.03.02.01.00.00.00"},
        {0x3d09, "06.0e.2b.34.01.01.01.05.04.02.03.03.05.00.00.00"},
        {0x3d10, "06.0e.2b.34.01.01.01.05.04.02.05.01.02.00.00.00"},
        {0x3d11, "06.0e.2b.34.01.01.01.05.04.02.05.01.03.00.00.00"},
        {0x3f08, "06.0e.2b.34.01.01.01.04.04.04.04.01.01.00.00.00"},
        {0x3f09, "06.0e.2b.34.01.01.01.05.04.04.04.01.06.00.00.00"},
        {0x3f0a, "06.0e.2b.34.01.01.01.05.04.04.04.02.05.00.00.00"},
        {0x8004, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.06.00.00"},
        {0x8006, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.08.00.00"},
        {0x8007, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.09.00.00"},
        {0x8008, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.0b.00.00"},
        {0x8009, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.0a.00.00"},
        {0x8000, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.02.00.00"},
        {0x8001, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.03.00.00"},
        {0x8002, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.04.00.00"},
        {0x8003, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.05.00.00"},
        {0x8005, "06.0e.2b.34.01.01.01.05.04.01.06.02.01.07.00.00"}};
    for (size_t i = 0; i < added.size(); ++i) {
        const uint8_t* entry = primer.value + 8 + 18 * (82 + i);
        EXPECT_EQ(BE(entry, 2), added[i].first) << i;
        EXPECT_EQ(Bytes(entry + 2, entry + 18), mxftest::Of(UL(added[i].second))) << i;
    }
    // Metadata from the primer's end to the last set: 9670 bytes, then fill.
    ASSERT_TRUE(mxftest::IsFill(klvs.back()));
    EXPECT_EQ(klvs.back().offset - primer.End(), 9670u);
    EXPECT_EQ(klvs.back().End(), 12288u);

    // The source package's picture track is numbered after the picture
    // element key; the material package's is 0.
    const auto tracks = [&](uint32_t trackID) {
        std::vector<uint32_t> numbers;
        for (size_t n = 0;; ++n) {
            const KLV* track = FindSet(klvs, 0x3b, n);
            if (!track) break;
            const auto items = mxftest::Items(*track);
            if (BE(items.at(0x4801), 0, 4) == trackID)
                numbers.push_back(uint32_t(BE(items.at(0x4804), 0, 4)));
        }
        return numbers;
    };
    EXPECT_EQ(tracks(2), (std::vector<uint32_t>{0, 0x15010500}));
    EXPECT_EQ(tracks(10), (std::vector<uint32_t>{0, 0x16080307}));
}

struct DescriptorCase {
    const char* name;
    qelsim::EncoderSettings video;
    uint32_t displayHeight;
    uint8_t signalStandard, frameLayout;
    uint32_t verticalSubsampling;
    uint8_t codedContentType;
};

void PrintTo(const DescriptorCase& c, std::ostream* os) { *os << c.name; }

class MpegDescriptor : public testing::TestWithParam<DescriptorCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rasters, MpegDescriptor,
    testing::Values(
        DescriptorCase{"Interlaced422", qelsim::XdcamHdSettings(50, 25, 1, true), 1080, 4, 1, 1, 2},
        DescriptorCase{"Progressive420", qelsim::XdcamHdSettings(35, 25, 1, false), 1080, 4, 0, 2,
                       1},
        DescriptorCase{"Field540", qelsim::XdcamHdSettings(18, 30000, 1001, true), 540, 4, 1, 2, 2},
        DescriptorCase{"Lines720", qelsim::XdcamHdSettings(25, 25, 1, false), 720, 5, 0, 2, 1},
        DescriptorCase{"Lines576", qelsim::XdcamHdSettings(50, 25, 1, true), 576, 0, 1, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(MpegDescriptor, DescribesTheCodingOfTheLongGopPictures) {
    const DescriptorCase& c = GetParam();
    NvMxfComposition comp = hdtest::HdComposition(c.video, 2, 30);
    comp.SetDisplay(uint32_t(c.video.width), c.displayHeight, 0, 0);
    mxf::XdcamHDEncode enc(&comp);
    const Bytes header = Header(enc);
    const auto klvs = mxftest::ParseKLVs(header);
    const KLV* d = FindSet(klvs, 0x51);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->length, 386u);
    EXPECT_EQ(d->berBytes, 4u);
    const auto items = mxftest::Items(*d);
    EXPECT_EQ(items.size(), 45u);
    const auto u = [&](uint16_t tag) { return BE(items.at(tag), 0, int(items.at(tag).size())); };
    EXPECT_EQ(Bytes(items.at(0x3c0a)), Bytes(enc.GetInstanceUID(27), enc.GetInstanceUID(27) + 16));
    EXPECT_EQ(items.at(0x3004), mxftest::Of(hdtest::kMpeg2Label));
    EXPECT_EQ(u(0x3215), c.signalStandard);
    EXPECT_EQ(u(0x320c), c.frameLayout);
    EXPECT_EQ(u(0x3308), c.verticalSubsampling);
    EXPECT_EQ(u(0x3303), 0xFFu);
    EXPECT_EQ(u(0x3203), uint64_t(c.video.width));
    EXPECT_EQ(u(0x3202), comp.GetStoredHeight());
    EXPECT_EQ(u(0x3208), c.displayHeight);
    EXPECT_EQ(items.at(0x320e), (Bytes{0, 0, 0, 16, 0, 0, 0, 9}));
    const std::vector<std::pair<uint16_t, uint64_t>> mpeg = {
        {0x8000, 0},
        {0x8001, 0},
        {0x8002, c.codedContentType},
        {0x8003, 0},
        {0x8004, 0},
        {0x8005, 0},
        {0x8006, uint64_t(c.video.gopLength)},
        {0x8007, 2},
        {0x8008, uint64_t(c.video.bitRate)},
        {0x8009, c.video.mpeg2ProfileAndLevel}};
    const std::vector<size_t> widths = {1, 1, 1, 1, 1, 1, 2, 2, 4, 1};
    for (size_t i = 0; i < mpeg.size(); ++i) {
        ASSERT_EQ(items.at(mpeg[i].first).size(), widths[i]) << std::hex << mpeg[i].first;
        EXPECT_EQ(u(mpeg[i].first), mpeg[i].second) << std::hex << mpeg[i].first;
    }
}

// Decode order of open GOPs (N = 6, M = 3) as the engine's encoder codes
// them: the first GOP shows no picture before its I picture, every later one
// two B pictures that refer to the GOP before.
std::vector<qelsim::CodedPicture> OpenGops(uint32_t gops) {
    using T = qelsim::PictureType;
    std::vector<qelsim::CodedPicture> out;
    const auto add = [&](T type, int64_t frame, int32_t tr) {
        qelsim::CodedPicture p;
        p.type = type;
        p.frame = frame;
        p.temporalReference = tr;
        p.decodeIndex = int64_t(out.size());
        // A picture header: start code, temporal reference, coding type.
        p.bytes = {0, 0, 1, 0, uint8_t(tr >> 2), uint8_t(((tr & 3) << 6) | (int(type) << 3)), 0, 0};
        p.bytes.resize(100 + out.size(), 0x55);
        out.push_back(std::move(p));
    };
    add(T::I, 0, 0);
    add(T::P, 3, 3);
    add(T::B, 1, 1);
    add(T::B, 2, 2);
    for (uint32_t g = 1; g < gops; ++g) {
        const int64_t base = 6 * int64_t(g) - 2;  // the first frame the GOP shows
        add(T::I, base + 2, 2);
        add(T::B, base, 0);
        add(T::B, base + 1, 1);
        add(T::P, base + 5, 5);
        add(T::B, base + 3, 3);
        add(T::B, base + 4, 4);
    }
    return out;
}

TEST(XdcamHDEncode, IndexEntriesTellStoredPositionsAndKeyFramesOfOpenGops) {
    const auto pictures = OpenGops(4);
    const NvMxfComposition comp =
        hdtest::HdComposition(hdtest::Xdcam422(), 2, uint32_t(pictures.size()));
    mxf::XdcamHDEncode enc(&comp);
    TempDir dir;
    const std::string path = dir / "gops.mxf";
    ASSERT_GT(hdtest::WriteHdFile(path, enc, pictures, {}), 0);
    const hdtest::HdFileLayout file(path);
    ASSERT_EQ(file.packages.size(), pictures.size());
    ASSERT_NE(file.Footer(), nullptr);
    ASSERT_TRUE(file.Footer()->index.has_value());
    const KLV& segment = *file.Footer()->index;
    const auto expected = hdtest::ExpectedEntries(pictures);
    // Spelt out for the second GOP: its I picture, stored at 4, is shown at 6;
    // its leading B pictures take their key frame from the first I picture,
    // its P picture and later B pictures from its own.
    EXPECT_EQ(expected[4].flags, 0x40);
    EXPECT_EQ(expected[6].temporalOffset, -2);
    EXPECT_EQ(expected[4].temporalOffset, 1);
    EXPECT_EQ(expected[5].keyFrameOffset, -5);
    EXPECT_EQ(expected[7].keyFrameOffset, -3);
    EXPECT_EQ(expected[8].keyFrameOffset, -4);
    EXPECT_EQ(
        Bytes(file.bytes.begin() + segment.offset, file.bytes.begin() + segment.End()),
        hdtest::ExpectedIndexSegment(file, segment, 0, pictures.size(), expected, 25, 1, 2, false));
    // Each entry also goes to the console as it is written.
    const std::string console = qelsim::ConsoleText();
    EXPECT_NE(console.find("\nIndex Entry 0 Temporal 0 Key 0 Flag 192 Stream 0 Slice 2560"),
              std::string::npos);
    EXPECT_NE(console.find("\nIndex Entry 5 Temporal 1 Key -5 Flag 51 Stream "), std::string::npos);
}

// Long-GOP pictures handed around the encoder make the elements and the index
// that the copying path makes.
TEST(XdcamHDEncode, PicturesHandedAroundMakeTheSameElementsAndIndex) {
    const auto pictures = OpenGops(2);
    const NvMxfComposition comp =
        hdtest::HdComposition(hdtest::Xdcam422(), 2, uint32_t(pictures.size()));
    mxf::XdcamHDEncode copied(&comp), around(&comp);
    mxf::BufferImp whole(8192), head(16), fill(16);
    ASSERT_TRUE(copied.WriteHeaderPartition(&whole));
    ASSERT_TRUE(around.WriteHeaderPartition(&whole));
    for (uint32_t f = 0; f < pictures.size(); ++f) {
        SCOPED_TRACE(f);
        const auto& p = pictures[f].bytes;
        const Mpeg2PictureInfo info = GetMpeg2PictureInfo(p.data(), int32_t(p.size()));
        if (f == 0) {
            ASSERT_TRUE(copied.WriteBodyPartition(&whole));
            ASSERT_TRUE(around.WriteBodyPartition(&whole));
        }
        ASSERT_TRUE(copied.AddSystemItem(&whole, uint16_t(f)));
        ASSERT_TRUE(around.AddSystemItem(&whole, uint16_t(f)));
        ASSERT_TRUE(copied.BuildVideoFrameLongGOP(p.data(), uint32_t(p.size()), &whole, info));
        ASSERT_TRUE(around.BuildVideoFrameLongGOPAround(uint32_t(p.size()), &head, &fill, info));
        Bytes joined(head.GetData(), head.GetData() + head.GetSize());
        joined.insert(joined.end(), p.begin(), p.end());
        joined.insert(joined.end(), fill.GetData(), fill.GetData() + fill.GetSize());
        EXPECT_EQ(joined, Bytes(whole.GetData(), whole.GetData() + whole.GetSize()));
        EXPECT_EQ(around.GetFileOffset(), copied.GetFileOffset());
    }
    // The index segments differ only in their fresh InstanceUIDs.
    mxf::BufferImp a(8192), b(8192);
    ASSERT_TRUE(copied.WriteFooterPartition(&a));
    ASSERT_TRUE(around.WriteFooterPartition(&b));
    ASSERT_EQ(a.GetSize(), b.GetSize());
    const auto ka = mxftest::ParseKLVs(a.GetData(), a.GetSize());
    const auto kb = mxftest::ParseKLVs(b.GetData(), b.GetSize());
    ASSERT_EQ(ka.size(), kb.size());
    ASSERT_EQ(ka[2].key, UL("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00"));
    auto ia = mxftest::Items(ka[2]), ib = mxftest::Items(kb[2]);
    ia.erase(0x3c0a);
    ib.erase(0x3c0a);
    EXPECT_EQ(ia, ib);
}

// The essence starts in a body partition whatever the first picture is; a
// later partition opens only at an I picture.
TEST(XdcamHDEncode, FrameZeroAlwaysOpensABodyPartition) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    const mxf::XdcamHDEncode enc(&comp);
    for (uint32_t type : {kMpeg2PictureI, kMpeg2PictureP, kMpeg2PictureB, kMpeg2PictureNone}) {
        EXPECT_TRUE(enc.NeedsBodyPartition(0, type)) << type;
        EXPECT_FALSE(enc.NeedsBodyPartition(1, type)) << type;
    }
}

// A P or B picture before any I picture would take a key frame before the
// file and, without a body partition, land in the header partition: the
// picture is refused with nothing written or counted.
TEST(XdcamHDEncode, RefusesAPredictedPictureBeforeAnyIPicture) {
    const auto gop = OpenGops(1);  // I P B B
    for (size_t first : {1u, 2u}) {
        SCOPED_TRACE(first);
        const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
        mxf::XdcamHDEncode enc(&comp);
        mxf::BufferImp buffer(8192);
        ASSERT_TRUE(enc.WriteHeaderPartition(&buffer));
        ASSERT_TRUE(enc.WriteBodyPartition(&buffer));
        const uint64_t offset = enc.GetFileOffset();
        ASSERT_TRUE(enc.AddSystemItem(&buffer, 0));
        buffer.SetSize(0);
        const auto& p = gop[first].bytes;
        const Mpeg2PictureInfo info = GetMpeg2PictureInfo(p.data(), int32_t(p.size()));
        ASSERT_NE(info.pictureCodingType, kMpeg2PictureI);
        try {
            enc.BuildVideoFrameLongGOP(p.data(), uint32_t(p.size()), &buffer, info);
            ADD_FAILURE() << "a P or B picture opened the file";
        } catch (const mxf::EncodeFailure& e) {
            EXPECT_STREQ(e.what(),
                         "Build Video Frame Failure: frame 0 is a P or B picture before any I "
                         "picture");
        }
        EXPECT_EQ(buffer.GetSize(), 0u);
        EXPECT_EQ(enc.GetFrameCount(), 0u);
        EXPECT_EQ(enc.GetIndexEntryCount(), 0u);
        EXPECT_EQ(enc.GetFileOffset(), offset + 512);
    }
    // An I picture with no body partition before it is refused too.
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncode enc(&comp);
    mxf::BufferImp buffer(8192);
    ASSERT_TRUE(enc.WriteHeaderPartition(&buffer));
    const auto& i = gop[0].bytes;
    EXPECT_THROW(enc.BuildVideoFrameLongGOP(i.data(), uint32_t(i.size()), &buffer,
                                            GetMpeg2PictureInfo(i.data(), int32_t(i.size()))),
                 mxf::EncodeFailure);
    EXPECT_EQ(enc.GetFrameCount(), 0u);
}

// Every track of the header states the duration: a footer after any other
// number of frames is refused.
TEST(XdcamHDEncode, FooterIsRefusedAfterAFrameCountOtherThanTheDuration) {
    const auto pictures = OpenGops(2);  // 10 pictures
    for (uint32_t duration : {9u, 11u}) {
        SCOPED_TRACE(duration);
        const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, duration);
        mxf::XdcamHDEncode enc(&comp);
        mxf::BufferImp buffer(8192);
        ASSERT_TRUE(enc.WriteHeaderPartition(&buffer));
        for (uint32_t f = 0; f < pictures.size(); ++f) {
            const auto& p = pictures[f].bytes;
            const Mpeg2PictureInfo info = GetMpeg2PictureInfo(p.data(), int32_t(p.size()));
            if (enc.NeedsBodyPartition(f, info.pictureCodingType)) {
                ASSERT_TRUE(enc.WriteBodyPartition(&buffer));
            }
            ASSERT_TRUE(enc.AddSystemItem(&buffer, uint16_t(f)));
            ASSERT_TRUE(enc.BuildVideoFrameLongGOP(p.data(), uint32_t(p.size()), &buffer, info));
        }
        const uint64_t offset = enc.GetFileOffset();
        try {
            enc.WriteFooterPartition(&buffer);
            ADD_FAILURE() << "a footer was written";
        } catch (const mxf::EncodeFailure& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Footer Partition Failure: 10 frames written, the header states a duration "
                      "of " + std::to_string(duration));
        }
        EXPECT_EQ(enc.GetFileOffset(), offset);
    }
}

// Without a frame since the last partition the footer has nothing to index:
// it states no index segment, and the random index pack still lists every
// partition.
TEST(XdcamHDEncode, FooterWithoutFramesToIndexHoldsNoSegment) {
    for (bool withBody : {false, true}) {
        const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 0);
        mxf::XdcamHDEncode enc(&comp);
        mxf::BufferImp buffer(8192);
        ASSERT_TRUE(enc.WriteHeaderPartition(&buffer));
        const uint64_t header = buffer.GetSize();
        uint64_t previous = 0;
        if (withBody) {
            ASSERT_TRUE(enc.WriteBodyPartition(&buffer));
            EXPECT_EQ(buffer.GetSize(), 512u);
            previous = header;
        }
        const uint64_t footer = enc.GetFileOffset();
        EXPECT_EQ(footer, header + (withBody ? 512 : 0));
        ASSERT_TRUE(enc.WriteFooterPartition(&buffer));
        const Bytes bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
        const size_t partitions = withBody ? 3 : 2;
        ASSERT_EQ(bytes.size(), 512 + 12 * partitions + 24);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 156),
                  hdtest::ExpectedPack(4, footer, previous, footer, 0, 0, 0, 0, 0, false));
        Expect rip;
        rip.K(hdtest::kRIPKey).U(0x83, 1).U(12 * partitions + 4, 3).U(0, 4).U(0, 8);
        if (withBody) rip.U(2, 4).U(header, 8);
        rip.U(0, 4).U(footer, 8).U(12 * partitions + 24, 4);
        EXPECT_EQ(Bytes(bytes.begin() + 512, bytes.end()), rip.bytes);
    }
}

}  // namespace

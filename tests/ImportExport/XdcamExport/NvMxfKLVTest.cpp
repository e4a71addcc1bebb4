#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfHeaderTemplate.h"
#include "ImportExport/XdcamExport/NvMxfKLV.h"
#include "MxfReader.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::UL;

TEST(NvMxfBuffer, OwnedBufferGrowsIntoAFreshZeroedBlockAndRefusesAttach) {
    mxf::BufferImp b(16);
    EXPECT_EQ(b.GetCapacity(), 16u);
    EXPECT_TRUE(b.SetSize(16));
    EXPECT_FALSE(b.SetSize(17));
    std::memset(b.GetData(), 0xAB, 16);
    EXPECT_TRUE(b.Reserve(10));  // fits: kept as it is
    EXPECT_EQ(b.GetSize(), 16u);
    EXPECT_EQ(b.GetData()[0], 0xAB);

    ASSERT_TRUE(b.Reserve(1000));
    EXPECT_EQ(b.GetCapacity(), 1000u);
    // The old contents are gone, so the size does not claim them.
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(b.GetData()[0], 0);

    uint8_t block[8];
    EXPECT_FALSE(b.Attach(block, sizeof block));
}

TEST(NvMxfBuffer, AttachedBufferAnswersOnlyWhetherABlockFits) {
    mxf::BufferImp b;
    EXPECT_FALSE(b.Reserve(1));
    uint8_t block[64] = {};
    ASSERT_TRUE(b.Attach(block, sizeof block));
    EXPECT_EQ(b.GetData(), block);
    EXPECT_EQ(b.GetSize(), 64u);
    EXPECT_EQ(b.GetCapacity(), 64u);
    EXPECT_TRUE(b.Reserve(64));
    EXPECT_FALSE(b.Reserve(65));
    EXPECT_EQ(b.GetData(), block);
    EXPECT_FALSE(b.Attach(nullptr, 4));
    EXPECT_TRUE(b.Attach(nullptr, 0));
}

TEST(NvMxfKLV, KLVHasFourByteBERLengthsAndRefusesWhatThreeBytesCannotState) {
    uint8_t out[40] = {};
    mxf::ByteWriter w(out, sizeof out);
    w.KL(mxf::kFillKey, 0x123456);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(
        Bytes(out, out + 20),
        Expect().K(UL("06.0e.2b.34.01.01.01.01.03.01.02.10.01.00.00.00")).U(0x83123456, 4).bytes);
    w.BER4(0x1000000);
    EXPECT_FALSE(w.Ok());
}

TEST(NvMxfKLV, WriterNeverPassesItsCapacityAndStaysFailed) {
    std::array<uint8_t, 8> out{};
    out.fill(0xEE);
    mxf::ByteWriter w(out.data(), 6);
    w.U32(0x01020304);
    w.U32(0x05060708);  // does not fit: dropped
    w.U8(0x09);         // would fit, but the writer has failed
    EXPECT_FALSE(w.Ok());
    EXPECT_EQ(w.Pos(), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.end()), (Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(NvMxfKLV, FillItemsCloseExactlyTheirGapAndNothingBelowTwentyBytes) {
    std::array<uint8_t, 64> out{};
    out.fill(0xEE);
    mxf::ByteWriter w(out.data(), out.size());
    w.Fill(23);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(w.Pos(), 23u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 24),
              Expect().K(mxftest::kFill).U(0x83000003, 4).Z(3).U(0xEE, 1).bytes);
    w.Fill(19);
    EXPECT_FALSE(w.Ok());
}

TEST(NvMxfKLV, LocalSetStatesTheLengthOfItsItems) {
    std::array<uint8_t, 64> out{};
    mxf::ByteWriter w(out.data(), out.size());
    const mxf::UL key = mxf::SetKey(mxf::SetKind::Track);
    mxf::LocalSet set(w, key);
    set.U32(0x4801, 7);
    set.Rational(0x4b01, 30000, 1001);
    set.End();
    ASSERT_TRUE(w.Ok());
    const Bytes expected = Expect()
                               .K(UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.3b.00"))
                               .U(0x83000014, 4)
                               .U(0x48010004, 4)
                               .U(7, 4)
                               .U(0x4b010008, 4)
                               .U(30000, 4)
                               .U(1001, 4)
                               .bytes;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(expected.size())), expected);

    std::vector<uint8_t> big(70000);
    mxf::ByteWriter w2(big.data(), big.size());
    mxf::LocalSet tooLong(w2, key);
    tooLong.Item(0x0201, 0x10000);
    EXPECT_FALSE(w2.Ok());
}

// SMPTE 377M partition pack, closed complete, with the XDCAM values.
TEST(NvMxfKLV, PartitionPackCarriesItsValuesInStandardOrder) {
    const std::array<mxf::UL, 3> containers = {mxf::kMultipleWrappingsLabel,
                                               mxf::kAES3FrameWrappedLabel, mxf::kFillKey};
    mxf::PartitionPack p;
    p.kind = mxf::PartitionKind::Body;
    p.thisPartition = 0x1122334455;
    p.previousPartition = 512;
    p.footerPartition = 0;
    p.headerByteCount = 0;
    p.indexByteCount = 1024;
    p.indexSID = 1;
    p.bodyOffset = 0x99887766;
    p.bodySID = 2;
    p.essenceContainers = containers;
    std::array<uint8_t, 200> out{};
    mxf::ByteWriter w(out.data(), out.size());
    mxf::PutPartitionPack(w, p);
    ASSERT_TRUE(w.Ok());
    EXPECT_EQ(w.Pos(), mxf::PartitionPackSize(3));
    EXPECT_EQ(mxf::PartitionPackSize(1), 124u);

    Expect e;
    e.K(UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.04.00")).U(0x83000088, 4);
    e.U(1, 2).U(2, 2).U(512, 4);
    e.U(0x1122334455, 8).U(512, 8).U(0, 8).U(0, 8).U(1024, 8);
    e.U(1, 4).U(0x99887766, 8).U(2, 4);
    e.K(UL("06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.09.00"));
    e.U(3, 4).U(16, 4);
    e.K(UL("06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00"));
    e.K(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.03.00"));
    e.K(UL("06.0e.2b.34.01.01.01.01.03.01.02.10.01.00.00.00"));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(w.Pos())), e.bytes);
}

TEST(NvMxfKLV, PrimerPackListsTheHeaderTagsThenTheAddedOnes) {
    std::vector<uint8_t> out(4096);
    mxf::ByteWriter w(out.data(), out.size());
    mxf::PutPrimerPack(w, mxf::kHeaderPrimerEntries, mxf::kAES3DescriptorPrimerEntries);
    ASSERT_TRUE(w.Ok());
    const auto klvs = mxftest::ParseKLVs(out.data(), w.Pos());
    ASSERT_EQ(klvs.size(), 1u);
    EXPECT_EQ(klvs[0].key, UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00"));
    EXPECT_EQ(klvs[0].berBytes, 4u);
    EXPECT_EQ(klvs[0].length, 8u + 86 * 18);
    const Bytes v = klvs[0].Value();
    EXPECT_EQ(mxftest::BE(v, 0, 4), 86u);
    EXPECT_EQ(mxftest::BE(v, 4, 4), 18u);
    // First and last of the header's entries, and the first added one.
    EXPECT_EQ(Bytes(v.begin() + 8, v.begin() + 26),
              Expect().U(0x3b02, 2).K(UL("06.0e.2b.34.01.01.01.02.07.02.01.10.02.04.00.00")).bytes);
    EXPECT_EQ(Bytes(v.begin() + 8 + 81 * 18, v.begin() + 8 + 82 * 18),
              Expect().U(0x3f01, 2).K(UL("06.0e.2b.34.01.01.01.04.06.01.01.04.06.0b.00.00")).bytes);
    EXPECT_EQ(Bytes(v.begin() + 8 + 82 * 18, v.begin() + 8 + 83 * 18),
              Expect().U(0x3d0a, 2).K(UL("06.0e.2b.34.01.01.01.05.04.02.03.02.01.00.00.00")).bytes);
    // Every tag once.
    std::vector<uint16_t> tags;
    for (size_t i = 0; i < 86; ++i) tags.push_back(uint16_t(mxftest::BE(v, 8 + 18 * i, 2)));
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end());
}

const uint8_t kUid[16] = {0xa0, 0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
                          0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf};

TEST(NvMxfKLV, ConstantSizeIndexSegmentIsTheEightyByteSet) {
    mxf::IndexTableSegment s;
    s.instanceUID = kUid;
    s.editRateNumerator = 25;
    s.editRateDenominator = 1;
    s.editUnitByteCount = 312832;
    std::array<uint8_t, 200> out{};
    mxf::ByteWriter w(out.data(), out.size());
    mxf::PutIndexTableSegment(w, s);
    ASSERT_TRUE(w.Ok());
    Expect e;
    e.K(UL("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00")).U(0x83000050, 4);
    e.U(0x3c0a0010, 4).Raw(Bytes(kUid, kUid + 16));
    e.U(0x3f0b0008, 4).U(25, 4).U(1, 4);
    e.U(0x3f0c0008, 4).U(0, 8);
    e.U(0x3f0d0008, 4).U(0, 8);
    e.U(0x3f050004, 4).U(312832, 4);
    e.U(0x3f060004, 4).U(1, 4);
    e.U(0x3f070004, 4).U(2, 4);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + long(w.Pos())), e.bytes);
}

TEST(NvMxfKLV, IndexSegmentWithEntriesCarriesDeltaAndIndexArrays) {
    // Two sound channels, two frames: length 15n + 6(K + 2) + 109.
    const mxf::DeltaEntry deltas[] = {{0, 0, 0}, {-1, 0, 512}, {0, 1, 0}, {0, 1, 3584}};
    const mxf::IndexEntry entries[] = {{0, 0, 0xC0, 0, 200512}, {-1, -2, 0x33, 0x123456789, 9}};
    mxf::IndexTableSegment s;
    s.instanceUID = kUid;
    s.editRateNumerator = 30000;
    s.editRateDenominator = 1001;
    s.startPosition = 300;
    s.duration = 2;
    s.sliceCount = 1;
    s.deltaEntries = deltas;
    s.indexEntries = entries;
    std::array<uint8_t, 400> out{};
    mxf::ByteWriter w(out.data(), out.size());
    mxf::PutIndexTableSegment(w, s);
    ASSERT_TRUE(w.Ok());
    const auto klvs = mxftest::ParseKLVs(out.data(), w.Pos());
    ASSERT_EQ(klvs.size(), 1u);
    EXPECT_EQ(klvs[0].length, 15u * 2 + 6 * 4 + 109);
    auto items = mxftest::Items(klvs[0]);
    EXPECT_EQ(items[0x3f0c], Expect().U(300, 8).bytes);
    EXPECT_EQ(items[0x3f0d], Expect().U(2, 8).bytes);
    EXPECT_EQ(items[0x3f05], Expect().U(0, 4).bytes);
    EXPECT_EQ(items[0x3f08], Bytes{1});
    EXPECT_EQ(items[0x3f09], Expect()
                                 .U(4, 4)
                                 .U(6, 4)
                                 .U(0x00000000, 2)
                                 .U(0, 4)
                                 .U(0xff00, 2)
                                 .U(512, 4)
                                 .U(0x0001, 2)
                                 .U(0, 4)
                                 .U(0x0001, 2)
                                 .U(3584, 4)
                                 .bytes);
    EXPECT_EQ(items[0x3f0a], Expect()
                                 .U(2, 4)
                                 .U(15, 4)
                                 .U(0x0000C0, 3)
                                 .U(0, 8)
                                 .U(200512, 4)
                                 .U(0xFFFE33, 3)
                                 .U(0x123456789, 8)
                                 .U(9, 4)
                                 .bytes);
    // Without entries the array states an item size of 0.
    s.indexEntries = {};
    mxf::ByteWriter w2(out.data(), out.size());
    mxf::PutIndexTableSegment(w2, s);
    items = mxftest::Items(mxftest::ParseKLVs(out.data(), w2.Pos())[0]);
    EXPECT_EQ(items[0x3f0a], Expect().U(0, 4).U(0, 4).bytes);
}

}  // namespace

// The D-10 and DV encoders: their package sizes and labels by rate and
// format, the header partition (pack, primer, index segment) and footer pack
// they lay out in advance, and what they refuse. Values are spelt from the
// standards' labels and the package arithmetic, not taken from the encoder.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ExactEditRate.h"
#include "qelsim/Assert.h"
#include "qelsim/Console.h"

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::KLV;
using mxftest::UL;

// The three pack keys differ only in byte 14: 02 for a header, 03 for a body and 04 for a footer
// partition. The 04 in byte 15 marks a closed and complete partition in SMPTE 377M, and the tests
// compare whole keys, so an open or incomplete pack fails them.
const mxftest::Key kHeaderPackKey = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.04.00");
const mxftest::Key kBodyPackKey = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.03.04.00");
const mxftest::Key kFooterPackKey = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.04.04.00");
const mxftest::Key kPrimerKey = UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00");
// The 53 in byte 6 says that the set uses 2-byte tags and 2-byte lengths, the form that
// ParseLocalSet reads.
const mxftest::Key kIndexKey = UL("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00");
const Bytes kAES3Label = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.03.00"));
const Bytes kMultipleLabel = mxftest::Of(UL("06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00"));

// Comparing with a value of fixed width checks the length of an item as well as its number: U(1,
// 4) equals 00 00 00 01 but not a 2-byte 00 01.
Bytes U(uint64_t v, int size) { return Expect().U(v, size).bytes; }
// A copy, so that parsed items, which point into the bytes, stay valid when a test reuses the
// buffer for the next partition.
Bytes Content(const mxf::Buffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

// A partition pack's values (SMPTE 377M), by field.
struct Pack {
    // The numbers have no initial values; ReadPack sets every field.
    mxftest::Key key{};
    uint64_t thisPartition, previousPartition, footerPartition, headerByteCount, indexByteCount;
    uint32_t kag, indexSID, bodySID;
    uint64_t bodyOffset;
    Bytes operationalPattern;
    std::vector<Bytes> containers;
};
// Reads by fixed offset: 80 bytes of plain fields, then the batch of container labels. Bytes 0 to
// 3, the version, are skipped. The value must hold at least 80 bytes, as these offsets are not
// checked here.
Pack ReadPack(const KLV& k) {
    const Bytes v = k.Value();
    Pack p;
    p.key = k.key;
    p.kag = uint32_t(BE(v, 4, 4));
    p.thisPartition = BE(v, 8, 8);
    p.previousPartition = BE(v, 16, 8);
    p.footerPartition = BE(v, 24, 8);
    p.headerByteCount = BE(v, 32, 8);
    p.indexByteCount = BE(v, 40, 8);
    p.indexSID = uint32_t(BE(v, 48, 4));
    p.bodyOffset = BE(v, 52, 8);
    p.bodySID = uint32_t(BE(v, 60, 4));
    p.operationalPattern.assign(v.begin() + 64, v.begin() + 80);
    // Batch16 throws unless the rest is exactly 8 + 16 x count bytes, so a stray byte after the
    // last label fails the test.
    p.containers = mxftest::Batch16(Bytes(v.begin() + 80, v.end()));
    return p;
}

// A helper that returns a value can't use ASSERT, so a refused header is recorded as a failure and
// the caller still gets what the buffer holds. Callers that index into the result check its size
// or its items themselves.
Bytes Header(mxf::Encode& enc) {
    mxf::BufferImp b(16);
    EXPECT_TRUE(enc.WriteHeaderPartition(&b));
    return Content(b);
}

// ---------------------------------------------------------------- D-10

struct D10Case {
    // Becomes the test's suffix, so it must be unique and made of letters, digits or underscores
    // only.
    const char* name;
    mxf::VideoFormat format;
    bool ntsc;
    // All in bytes. maxPicture is one frame at the bit rate, rounded down: 50 Mbit/s at 25 gives
    // 50000000 / 8 / 25 = 250000. pictureSlot is the smallest multiple of 512 that holds it with
    // 20 bytes more, enough for a 16-byte key and a 4-byte length. For IMX 30 at 25 those 20 bytes
    // cost a grid: 150000 fits in 293 x 512 = 150016, but 150020 needs 294 x 512 = 150528.
    uint32_t packageSize, pictureSlot, maxPicture;
    // The variant stands in byte 15 here, while SdComposition puts it in byte 16 of the picture
    // coding label. IMX 40 at 29.97 gives 3 + 1 = 4, hence "...01.04.01".
    const char* label;
};

class D10Formats : public testing::TestWithParam<D10Case> {};

// The numbers are written out rather than computed, so that a mistake in the encoder's arithmetic
// can't repeat itself in the expected values. Package sizes hold for any row as 512 + pictureSlot
// + sound: 512 + 250368 + 61952 = 312832 for Imx50At25.
INSTANTIATE_TEST_SUITE_P(
    Formats, D10Formats,
    testing::Values(D10Case{"Imx50At2997", mxf::ksVideoFormat_IMX50, true, 261120, 208896, 208541,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.02.01"},
                    D10Case{"Imx40At2997", mxf::ksVideoFormat_IMX40, true, 219136, 166912, 166833,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.04.01"},
                    D10Case{"Imx30At2997", mxf::ksVideoFormat_IMX30, true, 177664, 125440, 125125,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.06.01"},
                    D10Case{"Imx50At25", mxf::ksVideoFormat_IMX50, false, 312832, 250368, 250000,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.01.01"},
                    D10Case{"Imx40At25", mxf::ksVideoFormat_IMX40, false, 262656, 200192, 200000,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.03.01"},
                    D10Case{"Imx30At25", mxf::ksVideoFormat_IMX30, false, 212992, 150528, 150000,
                            "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.05.01"}),
    [](const auto& info) { return std::string(info.param.name); });

// The package of each rate and bit rate, and its container label in the
// packs, the descriptors and every system item.
TEST_P(D10Formats, LayOutTheirPackagesAndNameTheirContainer) {
    const D10Case& c = GetParam();
    // The encoder works from this record by pointer, so the record has to outlive it.
    const NvMxfComposition comp = mxftest::SdComposition(c.format, c.ntsc, 4, 1000);
    mxf::D10Encode enc(&comp);
    const Bytes label = mxftest::Of(UL(c.label));

    EXPECT_EQ(enc.GetContentPackageSize(), c.packageSize);
    uint32_t slot = 0, largest = 0;
    EXPECT_TRUE(enc.GetVideoFrameSizes(&slot, &largest));
    EXPECT_EQ(slot, c.pictureSlot);
    EXPECT_EQ(largest, c.maxPicture);
    // The AES3 slot of the four channels.
    EXPECT_EQ(c.packageSize - 512 - c.pictureSlot, c.ntsc ? 51712u : 61952u);
    // The encoder reports one channel's share even though D-10 puts all channels in a single AES3
    // element. At 25 that is 61952 / 4 = 15488, which is not a multiple of 512; only the whole
    // element fills its grids.
    EXPECT_EQ(enc.GetSoundSlotSize() * 4, c.packageSize - 512 - c.pictureSlot);
    EXPECT_EQ(mxftest::Of(enc.GetEssenceContainerLabel()), label);

    // The header is the template's 6144 bytes; the footer follows 1000 packages.
    const Bytes h = Header(enc);
    ASSERT_EQ(h.size(), 6144u);
    const auto klvs = mxftest::ParseKLVs(h);
    const Pack pack = ReadPack(klvs[0]);
    EXPECT_EQ(pack.key, kHeaderPackKey);
    // 80 bytes of fields, 8 of batch head and one 16-byte label.
    EXPECT_EQ(klvs[0].length, 104u);
    // The footer's place is fixed before any package exists: for Imx50At25 it is 6144 + 1000 x
    // 312832 = 312838144.
    EXPECT_EQ(pack.footerPartition, 6144u + 1000ull * c.packageSize);
    EXPECT_EQ(enc.GetFooterOffset(), pack.footerPartition);
    // The count leaves out the pack with its fill (512 bytes) and the index segment with its fill
    // (512 bytes): 6144 - 1024 = 5120.
    EXPECT_EQ(pack.headerByteCount, 5120u);
    EXPECT_EQ(pack.containers, std::vector<Bytes>{label});

    // The checks in the loop run only on sets that are found. This flag makes a header without a
    // picture (CDCI) descriptor fail instead of passing unchecked.
    bool sawDescriptors = false;
    for (const KLV& k : klvs) {
        // The multiple descriptor of SMPTE 377M; 0x3004 is its essence container.
        if (k.key == UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.44.00")) {
            EXPECT_EQ(mxftest::Items(k).at(0x3004), label);
        }
        // The CDCI descriptor, with 0x3201 as its picture coding. A missing tag makes at() throw,
        // which fails the test too.
        if (k.key == UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.28.00")) {
            auto d = mxftest::Items(k);
            EXPECT_EQ(d.at(0x3004), label);
            EXPECT_EQ(d.at(0x3201), mxftest::Of(comp.GetPictureEssenceCoding()));
            sawDescriptors = true;
        }
        if (k.key == kIndexKey) {
            EXPECT_EQ(k.offset, 5632u);
            const auto index = mxftest::Items(k);
            EXPECT_EQ(index.at(0x3f05), U(c.packageSize, 4));
            EXPECT_EQ(index.count(0x3f09), 0u);  // constant size: no delta entries
        }
    }
    EXPECT_TRUE(sawDescriptors);

    mxf::BufferImp item(16);
    ASSERT_TRUE(enc.AddSystemItem(&item, 0));
    // The label starts at byte 27: 20 bytes of key and length, then the 7 bytes that precede the
    // label in a SMPTE 326M system pack.
    EXPECT_EQ(Bytes(item.GetData() + 27, item.GetData() + 43), label);
}

// ---------------------------------------------------------------- DV

struct DvCase {
    // Unlike D-10, every channel has a sound element of its own, so soundSlot is the size for one
    // channel and channels may be 0.
    const char* name;
    bool ntsc;
    uint32_t channels;
    bool bits24;
    uint32_t soundSlot, pictureSlot, maxPicture;
    const char* container;
    const char* coding;
};

// S = (Q/8 x 48000 / rate) / 512 + 1 grids; P = K x S + 512 + V.
uint32_t DvPackage(const DvCase& c) { return c.channels * c.soundSlot + 512 + c.pictureSlot; }

class DvFormats : public testing::TestWithParam<DvCase> {};

// The case without sound still expects a slot of 4096: the slot follows from the sample size and
// the rate, not from the channel count. Its package is just 512 + 144384 = 144896 bytes.
INSTANTIATE_TEST_SUITE_P(
    Formats, DvFormats,
    testing::Values(DvCase{"At25FourChannels", false, 4, false, 4096, 144384, 144000,
                           "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.02.01",
                           "06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.02.00"},
                    DvCase{"At2997FourChannels", true, 4, false, 3584, 120320, 120000,
                           "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.01.01",
                           "06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.01.00"},
                    DvCase{"At2997TwoChannels24Bit", true, 2, true, 5120, 120320, 120000,
                           "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.01.01",
                           "06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.01.00"},
                    DvCase{"At25NoSound", false, 0, false, 4096, 144384, 144000,
                           "06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.02.01",
                           "06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.02.00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DvFormats, LayOutTheirPackagesAndIndexEveryElement) {
    const DvCase& c = GetParam();
    const NvMxfComposition comp =
        mxftest::SdComposition(mxf::ksVideoFormat_DV25, c.ntsc, c.channels, 100, c.bits24);
    mxf::DvEncode enc(&comp);
    const uint32_t p = DvPackage(c);
    const Bytes container = mxftest::Of(UL(c.container));

    EXPECT_EQ(enc.GetSoundSlotSize(), c.soundSlot);
    EXPECT_EQ(enc.GetContentPackageSize(), p);
    uint32_t slot = 0, largest = 0;
    enc.GetVideoFrameSizes(&slot, &largest);
    EXPECT_EQ(slot, c.pictureSlot);
    EXPECT_EQ(largest, c.maxPicture);
    // The encoder's own label is the generic one for multiple wrappings, and it goes into the
    // system items. The DV container label appears in the packs and in the picture descriptor
    // instead.
    EXPECT_EQ(mxftest::Of(enc.GetEssenceContainerLabel()), kMultipleLabel);

    const Bytes h = Header(enc);
    const auto klvs = mxftest::ParseKLVs(h);
    // Pack with three containers, fill to 512, then the primer.
    const Pack pack = ReadPack(klvs[0]);
    // 80 bytes of fields, 8 of batch head and three 16-byte labels.
    EXPECT_EQ(klvs[0].length, 136u);
    EXPECT_EQ(pack.containers, (std::vector<Bytes>{container, kAES3Label, kMultipleLabel}));
    EXPECT_EQ(pack.kag, 512u);
    EXPECT_EQ(pack.indexByteCount, 512u);
    EXPECT_EQ(pack.indexSID, 1u);
    EXPECT_EQ(pack.bodySID, 2u);
    EXPECT_TRUE(mxftest::IsFill(klvs[1]));
    // An ASSERT, because the lines below read straight through this item's value pointer.
    ASSERT_EQ(klvs[2].offset, 512u);
    EXPECT_EQ(klvs[2].key, kPrimerKey);
    // 8 bytes of batch head and 89 entries of 18 bytes, each a 2-byte tag and its 16-byte label: 8
    // + 89 x 18 = 1610.
    EXPECT_EQ(klvs[2].length, 1610u);
    EXPECT_EQ(BE(klvs[2].value, 4), 89u);
    // The last seven entries: the AES3 descriptors' and the index arrays' tags.
    std::vector<uint16_t> lastTags;
    for (size_t i = 82; i < 89; ++i)
        lastTags.push_back(uint16_t(BE(klvs[2].value + 8 + 18 * i, 2)));
    EXPECT_EQ(lastTags,
              (std::vector<uint16_t>{0x3d0a, 0x3d09, 0x3d10, 0x3d11, 0x3f08, 0x3f09, 0x3f0a}));
    // The label of the last entry, number 88, found by skipping the 2 bytes of its tag (0x3f0a).
    EXPECT_EQ(Bytes(klvs[2].value + 8 + 18 * 88 + 2, klvs[2].value + 8 + 18 * 89),
              mxftest::Of(UL("06.0e.2b.34.01.01.01.05.04.04.04.02.05.00.00.00")));

    // The index segment fills the header's last 512 bytes and tells where
    // each element starts within a package.
    const KLV& index = klvs[klvs.size() - 2];
    ASSERT_EQ(index.key, kIndexKey);
    EXPECT_EQ(index.offset, h.size() - 512);
    // Six bytes for each delta entry (system item, picture and each channel). The 109 are ten tag
    // and length pairs (40), the plain values (53) and the heads of two arrays (16). Four channels
    // give 36 + 109 = 145.
    EXPECT_EQ(index.length, 6 * (c.channels + 2) + 109);
    EXPECT_EQ(index.End() + klvs.back().Size(), h.size());
    auto items = mxftest::Items(index);
    EXPECT_EQ(items.at(0x3c0a), Bytes(enc.GetInstanceUID(167), enc.GetInstanceUID(167) + 16));
    EXPECT_EQ(items.at(0x3f0b), Expect().U(c.ntsc ? 30000 : 25, 4).U(c.ntsc ? 1001 : 1, 4).bytes);
    EXPECT_EQ(items.at(0x3f0c), U(0, 8));
    // An index duration of 0 goes with the constant package size in 0x3f05: one size serves for
    // every package, so no entry per frame is needed.
    EXPECT_EQ(items.at(0x3f0d), U(0, 8));
    EXPECT_EQ(items.at(0x3f05), U(p, 4));
    EXPECT_EQ(items.at(0x3f06), U(1, 4));
    EXPECT_EQ(items.at(0x3f07), U(2, 4));
    EXPECT_EQ(items.at(0x3f08), Bytes{0});
    Expect deltas;
    // Count and entry size, then the entries: two zero bytes (position table index and slice) and
    // a 4-byte offset. The system item lies at 0 and the picture at 512. With two 24-bit channels
    // at 29.97, the sound lies at 120832 and 125952.
    deltas.U(c.channels + 2, 4).U(6, 4).U(0, 2).U(0, 4).U(0, 2).U(512, 4);
    for (uint32_t k = 0; k < c.channels; ++k)
        deltas.U(0, 2).U(512 + c.pictureSlot + k * c.soundSlot, 4);
    EXPECT_EQ(items.at(0x3f09), deltas.bytes);
    // An empty array still has its head: count 0 and entry size 0.
    EXPECT_EQ(items.at(0x3f0a), U(0, 8));

    EXPECT_EQ(pack.footerPartition, h.size() + 100ull * p);
    EXPECT_EQ(pack.headerByteCount, h.size() - 1024);

    // Every package UMID of a DV file has the instance type byte 0x43, and
    // the source package's picture track names the DV element.
    const Bytes dvUmid = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.43.13.00.00.00"));
    const Bytes d10Umid = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.13.13.00.00.00"));
    size_t umids = 0;
    // Steps by single bytes because the identifiers stand at no fixed alignment inside the sets.
    // The same pass makes sure that the D-10 form, with 0x13 in byte 12, is nowhere in a DV
    // header.
    for (size_t at = 0; at + 16 <= h.size(); ++at) {
        const Bytes here(h.begin() + long(at), h.begin() + long(at) + 16);
        EXPECT_NE(here, d10Umid) << at;
        umids += here == dvUmid;
    }
    // Two packages, the essence container data, the material package's clips.
    EXPECT_EQ(umids, 3u + 1 + c.channels);
    size_t dvTracks = 0, descriptors = 0;
    for (const KLV& k : klvs) {
        if (k.key == UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.3b.00")) {
            // Adds 1 when the track number matches. The tracks of both packages pass through here,
            // so the count of 1 expected below also rules out the material package naming the
            // element.
            dvTracks += mxftest::Items(k).at(0x4804) == (Bytes{0x18, 0x01, 0x01, 0x00});
        }
        if (k.key == UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.28.00")) {
            EXPECT_EQ(mxftest::Items(k).at(0x3201), mxftest::Of(UL(c.coding)));
            EXPECT_EQ(mxftest::Items(k).at(0x3004), container);
            // IEC 61834 DV: 4:1:1 at 525 lines, 4:2:0 at 625.
            EXPECT_EQ(mxftest::Items(k).at(0x3302), U(c.ntsc ? 4 : 2, 4));
            EXPECT_EQ(mxftest::Items(k).at(0x3308), U(c.ntsc ? 1 : 2, 4));
            ++descriptors;
        }
    }
    EXPECT_EQ(dvTracks, 1u);
    EXPECT_EQ(descriptors, 1u);

    mxf::BufferImp item(16);
    ASSERT_TRUE(enc.AddSystemItem(&item, 0));
    EXPECT_EQ(Bytes(item.GetData() + 27, item.GetData() + 43), kMultipleLabel);
}

// DV 25 at 25 with four 16-bit channels: 161280-byte packages, the sound
// elements at 144896, 148992, 153088 and 157184; at 29.97, 135168 bytes; a
// header of 9216 bytes.
TEST(DvEncode, FourChannelPackagesHaveTheSizesOfTheFormat) {
    const NvMxfComposition pal = mxftest::SdComposition(mxf::ksVideoFormat_DV25, false, 4, 10);
    mxf::DvEncode enc(&pal);
    EXPECT_EQ(enc.GetContentPackageSize(), 161280u);
    const Bytes h = Header(enc);
    EXPECT_EQ(h.size(), 9216u);
    EXPECT_EQ(ReadPack(mxftest::ParseKLVs(h)[0]).headerByteCount, 8192u);
    // The next to last item, the index segment. The parsed list is a temporary, but Items copies
    // the values, so the map may outlive it.
    const auto index = mxftest::Items(mxftest::ParseKLVs(h).rbegin()[1]);
    const Bytes& d = index.at(0x3f09);
    std::vector<uint64_t> sound;
    // Skips the 8-byte head, the entries of the system item and picture, and the two bytes before
    // each offset: the first sound offset is read at 8 + 12 + 2 = 22.
    for (int k = 0; k < 4; ++k) sound.push_back(BE(d, 8 + 6 * (2 + k) + 2, 4));
    EXPECT_EQ(sound, (std::vector<uint64_t>{144896, 148992, 153088, 157184}));

    const NvMxfComposition ntsc = mxftest::SdComposition(mxf::ksVideoFormat_DV25, true, 4, 10);
    EXPECT_EQ(mxf::DvEncode(&ntsc).GetContentPackageSize(), 135168u);
}

// ---------------------------------------------------------------- footer, body

struct LayoutCase {
    const char* name;
    mxf::VideoFormat format;
    // What the header and footer packs list. For D-10 the body pack lists the AES3 label as well,
    // so the two lists are kept apart.
    std::vector<Bytes> headerContainers;
    std::vector<Bytes> bodyContainers;
    // Value bytes of the fill after the footer pack: 512 less the pack and less the fill's own 20
    // bytes of key and length. D-10: 512 - (20 + 104) - 20 = 368; DV, with two more labels: 512 -
    // (20 + 136) - 20 = 336.
    uint32_t footerFill;
    // Compared letter for letter with the console text, so a change of wording in an encoder has
    // to be made here too.
    const char* footerLine;
};

class FixedLayout : public testing::TestWithParam<LayoutCase> {};

INSTANTIATE_TEST_SUITE_P(
    Variants, FixedLayout,
    testing::Values(LayoutCase{"D10",
                               mxf::ksVideoFormat_IMX50,
                               {mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.01.01"))},
                               {mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.01.01")),
                                kAES3Label},
                               368,
                               "\nD10 nFooter offset "},
                    LayoutCase{"Dv",
                               mxf::ksVideoFormat_DV25,
                               {mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.02.01")),
                                kAES3Label, kMultipleLabel},
                               {mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.02.02.01")),
                                kAES3Label, kMultipleLabel},
                               336,
                               "\nDV Footer offset "}),
    [](const auto& info) { return std::string(info.param.name); });

// The encoder comes from the record's own format, and anything but DV 25 goes to D-10. The record
// must outlive the encoder returned.
std::unique_ptr<mxf::ConstantPackageEncode> Make(const NvMxfComposition& comp) {
    if (comp.GetVideoFormat() == mxf::ksVideoFormat_DV25) {
        return std::make_unique<mxf::DvEncode>(&comp);
    }
    return std::make_unique<mxf::D10Encode>(&comp);
}

// Whole content packages as the multiplexer writes them at 25 frames a
// second: the system item, a picture, the sound of every channel (one AES3
// element for D-10); `soundOfLast` false leaves the last package's sound out.
void WritePackages(mxf::ConstantPackageEncode& enc, const NvMxfComposition& comp, uint32_t frames,
                   bool soundOfLast = true) {
    const std::vector<uint8_t> picture(1000, 0x55);
    // 48000 / 25 = 1920 samples of 16 bits, so this helper suits only compositions at 25 with
    // 16-bit sound.
    const std::vector<uint8_t> sound(1920 * 2, 0);
    const uint32_t channels = comp.GetAudioChannelCount();
    mxf::BufferImp b(16);
    for (uint32_t f = 0; f < frames; ++f) {
        ASSERT_TRUE(enc.AddSystemItem(&b, uint16_t(f)));
        ASSERT_TRUE(enc.AddVideoFrame(picture.data(), uint32_t(picture.size()), &b));
        // The last picture is already in, so the frame count is right and only the byte position
        // falls short.
        if (!soundOfLast && f + 1 == frames) break;
        if (comp.GetAudioCompression() == mxf::AUDIO_COMPRESSION_AES3) {
            ASSERT_TRUE(enc.AddAES3SoundElement(nullptr, 0, 1920, &b, 0));
            continue;
        }
        for (uint32_t k = 0; k < channels; ++k) {
            ASSERT_TRUE(enc.AddSoundElement(sound.data(), uint32_t(sound.size()), &b,
                                            uint8_t(channels), uint8_t(k)));
        }
    }
}

// The footer pack names the offset that the header fixed, and nothing else.
TEST_P(FixedLayout, FooterPackStandsWhereTheHeaderSays) {
    const LayoutCase& c = GetParam();
    const NvMxfComposition comp = mxftest::SdComposition(c.format, false, 2, 3);
    const auto enc = Make(comp);
    const Bytes h = Header(*enc);
    const uint64_t footer = h.size() + 3ull * enc->GetContentPackageSize();
    EXPECT_EQ(ReadPack(mxftest::ParseKLVs(h)[0]).footerPartition, footer);

    WritePackages(*enc, comp, 3);
    mxf::BufferImp b(16);
    ASSERT_TRUE(enc->WriteFooterPartition(&b));
    ASSERT_EQ(b.GetSize(), 512u);
    const Bytes out = Content(b);
    const auto klvs = mxftest::ParseKLVs(out);
    ASSERT_EQ(klvs.size(), 2u);
    const Pack pack = ReadPack(klvs[0]);
    EXPECT_EQ(pack.key, kFooterPackKey);
    EXPECT_EQ(pack.kag, 512u);
    EXPECT_EQ(pack.thisPartition, footer);
    EXPECT_EQ(pack.footerPartition, footer);
    EXPECT_EQ(pack.previousPartition, 0u);  // the header
    EXPECT_EQ(pack.headerByteCount, 0u);
    EXPECT_EQ(pack.indexByteCount, 0u);
    EXPECT_EQ(pack.indexSID, 0u);
    EXPECT_EQ(pack.bodyOffset, 0u);
    EXPECT_EQ(pack.bodySID, 0u);
    EXPECT_EQ(pack.operationalPattern,
              mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.09.00")));
    // The footer repeats the header's list, not the longer one of a D-10 body pack.
    EXPECT_EQ(pack.containers, c.headerContainers);
    EXPECT_TRUE(mxftest::IsFill(klvs[1]));
    EXPECT_EQ(klvs[1].length, c.footerFill);
    // Looks at the last console line only, so it has to come before anything else that prints.
    EXPECT_EQ(qelsim::ConsolePrints().back(), c.footerLine + std::to_string(footer));
}

// A footer anywhere but where the header put it would leave every reader
// looking for it past the end of the file: the footer is refused unless
// exactly the duration's packages, each of its full size, precede it.
TEST_P(FixedLayout, FooterIsRefusedWhereTheHeaderDoesNotPlaceIt) {
    struct Case {
        const char* name;
        uint32_t frames;
        bool soundOfLast;
        bool bodyPartition;
        const char* failure;  // "": the offsets' text
    };
    // The first three rows miss the frame count. The last two have the right count of 3 and fail
    // by position only: one ends short by the missing sound, the other 512 bytes late because of
    // the extra partition.
    const Case cases[] = {
        {"NoFrame", 0, true, false,
         "Footer Partition Failure: 0 frames written, the header states a duration of 3"},
        {"FewerFrames", 2, true, false,
         "Footer Partition Failure: 2 frames written, the header states a duration of 3"},
        {"MoreFrames", 4, true, false,
         "Footer Partition Failure: 4 frames written, the header states a duration of 3"},
        {"LastSoundMissing", 3, false, false, ""},
        {"BodyPartitionAmongThePackages", 3, true, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const NvMxfComposition comp = mxftest::SdComposition(GetParam().format, false, 2, 3);
        // A new encoder for each case, as its frame count and offsets carry over from call to
        // call.
        const auto enc = Make(comp);
        const uint64_t h = Header(*enc).size();
        WritePackages(*enc, comp, k.frames, k.soundOfLast);
        mxf::BufferImp b(16);
        if (k.bodyPartition) {
            ASSERT_TRUE(enc->WriteBodyPartition(&b));
        }
        // The body offset counts essence bytes only, so the 512 bytes of a body partition are
        // added by hand.
        const uint64_t end = h + enc->GetBodyOffset() + (k.bodyPartition ? 512 : 0);
        const std::string expected =
            *k.failure != 0 ? k.failure
                            : "Footer Partition Failure: the content packages end at " +
                                  std::to_string(end) + ", the header places the footer at " +
                                  std::to_string(enc->GetFooterOffset());
        // The buffer may still hold a package or body pack. Emptying it first lets the size check
        // below prove that the refused footer left nothing behind.
        b.SetSize(0);
        try {
            enc->WriteFooterPartition(&b);
            ADD_FAILURE() << "a footer was written";
        } catch (const mxf::EncodeFailure& e) {
            EXPECT_EQ(e.what(), expected);
        }
        EXPECT_EQ(b.GetSize(), 0u);
    }
}

// Not part of these files, but a body pack still states where it lies: the
// header, the essence before it, and no index of its own.
TEST_P(FixedLayout, BodyPackStatesItsOffsetAndCarriesNoIndex) {
    const LayoutCase& c = GetParam();
    const NvMxfComposition comp = mxftest::SdComposition(c.format, false, 2, 50);
    const auto enc = Make(comp);
    const uint64_t h = Header(*enc).size();
    mxf::BufferImp b(16);
    // A single system item fills one 512-byte grid, which puts the partition at h + 512 with a
    // body offset of 512. A body pack doesn't have to wait for a whole package.
    ASSERT_TRUE(enc->AddSystemItem(&b, 0));
    ASSERT_TRUE(enc->WriteBodyPartition(&b));
    ASSERT_EQ(b.GetSize(), 512u);
    const Bytes first = Content(b);
    const auto klvs = mxftest::ParseKLVs(first);
    ASSERT_EQ(klvs.size(), 2u);
    Pack pack = ReadPack(klvs[0]);
    EXPECT_EQ(pack.key, kBodyPackKey);
    EXPECT_EQ(pack.thisPartition, h + 512);
    EXPECT_EQ(pack.previousPartition, 0u);
    EXPECT_EQ(pack.footerPartition, 0u);
    EXPECT_EQ(pack.headerByteCount, 0u);
    EXPECT_EQ(pack.indexByteCount, 0u);
    EXPECT_EQ(pack.indexSID, 0u);
    EXPECT_EQ(pack.bodyOffset, 512u);
    EXPECT_EQ(pack.bodySID, 2u);
    EXPECT_EQ(pack.containers, c.bodyContainers);
    EXPECT_EQ(
        qelsim::ConsolePrints().back(),
        "\nBody Partition: Footer offset " + std::to_string(enc->GetFooterOffset()) + "size 512");

    // A second one follows the first.
    ASSERT_TRUE(enc->WriteBodyPartition(&b));
    const Bytes second = Content(b);
    pack = ReadPack(mxftest::ParseKLVs(second)[0]);
    // 512 bytes of system item and 512 of the first partition. The previous partition is now that
    // first body pack, no longer the header at 0.
    EXPECT_EQ(pack.thisPartition, h + 1024);
    EXPECT_EQ(pack.previousPartition, h + 512);
}

// A picture of another variant's format gives no element.
TEST_P(FixedLayout, WrapsOnlyPicturesOfItsOwnFormat) {
    NvMxfComposition comp = mxftest::SdComposition(GetParam().format, false, 2, 50);
    const auto enc = Make(comp);
    const std::vector<uint8_t> picture(1000, 0x55);
    mxf::BufferImp b(16);
    ASSERT_TRUE(enc->AddVideoFrame(picture.data(), 1000, &b));
    EXPECT_EQ(enc->GetFrameCount(), 1u);
    // The record is changed after construction on purpose: the encoder looks at its format again
    // with each picture.
    comp.SetVideoFormat(GetParam().format == mxf::ksVideoFormat_DV25 ? mxf::ksVideoFormat_IMX30
                                                                     : mxf::ksVideoFormat_DV25);
    EXPECT_FALSE(enc->AddVideoFrame(picture.data(), 1000, &b));
    EXPECT_EQ(b.GetSize(), 0u);
    // A refused picture must not count as a frame, since the footer is checked against the number
    // of frames written.
    EXPECT_EQ(enc->GetFrameCount(), 1u);
}

// ---------------------------------------------------------------- refusals

TEST(D10Encode, RefusesRatesAndFormatsThatAreNotD10) {
    // Per-channel sound at 30: the base takes it, D-10 does not.
    NvMxfComposition comp = mxftest::SdComposition(mxf::ksVideoFormat_IMX50, false, 4, 10);
    comp.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    comp.SetEditRate(ER_30);
    // The expected text has to be announced before the constructor runs.
    qelsim::ExpectAssertion("NvGenericXDCAM_MXF::D10Encode invalid edit rate for this encoder");
    EXPECT_THROW(mxf::D10Encode{&comp}, qelsim::AssertionFailure);

    // Starts from a new record so that the rate is 25 again, and AES3 sound is set as for D-10.
    // The format is then the one thing left to refuse.
    comp = mxftest::SdComposition(mxf::ksVideoFormat_DV25, false, 4, 10);
    comp.SetAudioCompression(mxf::AUDIO_COMPRESSION_AES3);
    qelsim::ExpectAssertion("NvGenericXDCAM_MXF::D10Encode invalid xdcam format");
    EXPECT_THROW(mxf::D10Encode{&comp}, qelsim::AssertionFailure);

    // Where the host lets the program go on, no encoder comes out either.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    try {
        mxf::D10Encode enc(&comp);
        ADD_FAILURE() << "a D-10 encoder for DV";
    } catch (const mxf::EncodeFailure& e) {
        EXPECT_STREQ(e.what(), "NvGenericXDCAM_MXF::D10Encode invalid xdcam format");
    }
}

TEST(DvEncode, RefusesRatesOtherThan2997And25) {
    for (ExactEditRate_t rate : {ER_23_976, ER_24, ER_30, ER_50, ER_59_940}) {
        NvMxfComposition comp = mxftest::SdComposition(mxf::ksVideoFormat_DV25, true, 2, 10);
        // Only the rate is replaced; raster and timecode remain those of 29.97, so the rate alone
        // decides the refusal.
        comp.SetEditRate(rate);
        qelsim::ExpectAssertion("NvGenericXDCAM_MXF::DvEncode invalid edit rate for this encoder");
        EXPECT_THROW(mxf::DvEncode{&comp}, qelsim::AssertionFailure) << rate.count;
    }
}

}  // namespace

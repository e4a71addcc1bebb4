/*
 * Writes complete MXF header partitions with the D-10 and DV encoders, parses them back and checks
 * layout, values and cross-references. The parsed sets are indexed by InstanceUID, so a test
 * starts from the identifier in a known slot of the encoder and follows the references stored in
 * one set to the next. D-10 carries its sound in a single element for all channels, while DV has
 * one element per channel, which changes the tracks, descriptors and labels. The last test fills
 * the work area first and checks how each builder fails.
 */
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::Batch16;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::KLV;
using mxftest::TestEncode;
using mxftest::UL;

// Bytes 4 and 5, 02.53, mark a local set with two-byte tags and two-byte lengths. The metadata
// sets checked here differ only in byte 14, so that is all a caller passes.
mxftest::Key SetUL(const char* byte14) {
    return UL(std::string("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.") + byte14 + ".00");
}

// The header metadata of one encoder, parsed: every set by its InstanceUID.
struct Header {
    Bytes bytes;
    std::vector<KLV> klvs;
    std::map<Bytes, KLV> byUid;

    // Uses EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot
    // be used in a constructor.
    explicit Header(mxf::Encode& enc) {
        // One byte of capacity is far too little for a header, so WriteHeaderPartition has to
        // enlarge the buffer itself.
        mxf::BufferImp buffer(1);
        EXPECT_TRUE(enc.WriteHeaderPartition(&buffer));
        bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
        klvs = mxftest::ParseKLVs(bytes);
        for (const KLV& k : klvs) {
            // Skips whatever is not a local set, such as the partition pack and the primer with
            // 02.05. The index table segment is also 02.53 and so lands in the map with the
            // metadata.
            if (k.key[4] != 0x02 || k.key[5] != 0x53) continue;
            const auto items = mxftest::Items(k);
            const auto uid = items.find(0x3c0a);
            // emplace keeps the first set if two share an identifier; a later one is then found
            // only in klvs.
            if (uid != items.end()) byUid.emplace(uid->second, k);
        }
    }
    // Looks up a set and returns its items by tag. An unknown identifier records a failure and
    // gives an empty map, so callers reading with [] get empty bytes and the test goes on to its
    // next check instead of stopping.
    std::map<uint16_t, Bytes> Set(const Bytes& uid) const {
        const auto it = byUid.find(uid);
        if (it == byUid.end()) {
            ADD_FAILURE() << "no set " << mxftest::Hex(uid);
            return {};
        }
        return mxftest::Items(it->second);
    }
    // Returns the first item with this key, or null. The pointer leads into klvs and is valid only
    // as long as the Header is.
    const KLV* Find(const mxftest::Key& key) const {
        for (const KLV& k : klvs) {
            if (k.key == key) return &k;
        }
        return nullptr;
    }
};

Bytes Uid(const mxf::Encode& enc, uint32_t slot) {
    return Bytes(enc.GetInstanceUID(slot), enc.GetInstanceUID(slot) + 16);
}

// Joins a 16-byte prefix and a 16-byte identifier into the 32 bytes of a package identifier.
Bytes Umid(const Bytes& prefix, const Bytes& uid) {
    Bytes out = prefix;
    out.insert(out.end(), uid.begin(), uid.end());
    return out;
}

// The year takes two bytes, then month, day, hour, minute and second one each. The last byte
// counts 1/250 s: 0.99 x 250 = 247.5 is cut to 247, or 0xf7.
const Bytes kModified = {0x07, 0xe6, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0xf7};  // 99/100 s: 247/250
const Bytes kCreated = {0x07, 0xe5, 0x03, 0x04, 0x05, 0x06, 0x07, 0xdc};
const Bytes kUmidPrefix = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.13.13.00.00.00"));
const Bytes kPictureDef = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.01.03.02.02.01.00.00.00"));
const Bytes kSoundDef = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.01.03.02.02.02.00.00.00"));
const Bytes kTimecodeDef = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.01.03.02.01.01.00.00.00"));
const Bytes kD10Label = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.01.01.01"));
const Bytes kAES3Label = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.03.01.02.06.03.00"));
const Bytes kMultipleLabel = mxftest::Of(UL("06.0e.2b.34.04.01.01.03.0d.01.03.01.02.7f.01.00"));

// The value as big-endian bytes in the given size, the form in which items come out of a parsed
// set.
Bytes U(uint64_t v, int size) { return Expect().U(v, size).bytes; }

// Follows a package's track references down to each track's component:
// tracks in order, their IDs, numbers and what their clips point at.
struct TrackExpect {
    uint32_t trackID;
    uint32_t trackNumber;
    Bytes dataDefinition;
    Bytes sourcePackage;  // the clip's SourcePackageID (32 bytes); empty: timecode
    uint32_t sourceTrackID;
};

// Goes from track to sequence (0x4803) and on to its single component (0x1001). The duration and
// data definition must agree on both lower levels, and the edit rate is checked on the track.
void CheckTracks(const Header& h, const std::vector<Bytes>& refs,
                 const std::vector<TrackExpect>& expected, uint32_t duration, Bytes rate,
                 uint64_t startFrames, uint16_t rounded, uint8_t drop) {
    // Fatal, because the loop indexes both lists with the same i. It leaves only this function;
    // the calling test continues.
    ASSERT_EQ(refs.size(), expected.size());
    for (size_t i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const TrackExpect& e = expected[i];
        auto track = h.Set(refs[i]);
        EXPECT_EQ(track[0x4801], U(e.trackID, 4));
        EXPECT_EQ(track[0x4804], U(e.trackNumber, 4));
        EXPECT_EQ(track[0x4b01], rate);
        EXPECT_EQ(track[0x4b02], U(0, 8));
        auto sequence = h.Set(track[0x4803]);
        EXPECT_EQ(sequence[0x0201], e.dataDefinition);
        EXPECT_EQ(sequence[0x0202], U(duration, 8));
        const auto components = Batch16(sequence[0x1001]);
        // Guards the access to components[0] below.
        ASSERT_EQ(components.size(), 1u);
        auto component = h.Set(components[0]);
        EXPECT_EQ(component[0x0201], e.dataDefinition);
        EXPECT_EQ(component[0x0202], U(duration, 8));
        // A timecode component carries the rounded rate, the start frame and the drop flag; a
        // source clip carries a start position, a package and a track ID.
        if (e.sourcePackage.empty()) {
            EXPECT_EQ(component[0x1502], U(rounded, 2));
            EXPECT_EQ(component[0x1501], U(startFrames, 8));
            EXPECT_EQ(component[0x1503], Bytes{drop});
        } else {
            EXPECT_EQ(component[0x1201], U(0, 8));
            EXPECT_EQ(component[0x1101], e.sourcePackage);
            EXPECT_EQ(component[0x1102], U(e.sourceTrackID, 4));
        }
    }
}

// The D-10 header (one AES3 element for all channels) has the layout of the
// header template item for item: these offsets, keys and lengths.
TEST(NvMxfHeaderMetadata, D10HeaderHasTheTemplateLayout) {
    const NvMxfComposition comp = mxftest::D10Composition(4, 1000);
    mxf::D10Encode enc(&comp);
    const Header h(enc);
    struct Row {
        size_t offset;
        mxftest::Key key;
        size_t length;
    };
    const mxftest::Key fill = mxftest::kFill;
    // Each offset is the previous one plus 20 bytes of key and length plus the previous length:
    // 0x0000 + 20 + 104 = 0x007C. The sets follow one another without fill; only the partition
    // pack, the metadata as a whole and the index segment are padded to the 512-byte grid.
    const std::vector<Row> rows = {
        {0x0000, UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.02.04.00"), 104},
        {0x007C, fill, 368},
        {0x0200, UL("06.0e.2b.34.02.05.01.01.0d.01.02.01.01.05.01.00"), 1484},
        {0x07E0, SetUL("2f"), 146},
        {0x0886, SetUL("30"), 108},
        {0x0906, SetUL("18"), 92},
        {0x0976, SetUL("23"), 72},
        {0x09D2, SetUL("36"), 140},
        {0x0A72, SetUL("3b"), 80},
        {0x0AD6, SetUL("0f"), 80},
        {0x0B3A, SetUL("14"), 75},
        {0x0B99, SetUL("3b"), 80},
        {0x0BFD, SetUL("0f"), 80},
        {0x0C61, SetUL("11"), 108},
        {0x0CE1, SetUL("3b"), 80},
        {0x0D45, SetUL("0f"), 80},
        {0x0DA9, SetUL("11"), 108},
        {0x0E29, SetUL("37"), 160},
        {0x0EDD, SetUL("44"), 96},
        {0x0F51, SetUL("28"), 331},
        {0x10B0, SetUL("42"), 98},
        {0x1126, SetUL("3b"), 80},
        {0x118A, SetUL("0f"), 80},
        {0x11EE, SetUL("14"), 75},
        {0x124D, SetUL("3b"), 80},
        {0x12B1, SetUL("0f"), 80},
        {0x1315, SetUL("11"), 108},
        {0x1395, SetUL("3b"), 80},
        {0x13F9, SetUL("0f"), 80},
        {0x145D, SetUL("11"), 108},
        {0x14DD, fill, 271},
        {0x1600, UL("06.0e.2b.34.02.53.01.01.0d.01.02.01.01.10.01.00"), 80},
        {0x1664, fill, 392},
    };
    ASSERT_EQ(h.bytes.size(), 6144u);
    // Fatal, so that the loop and the access to klvs[31] stay within the parsed items.
    ASSERT_EQ(h.klvs.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(h.klvs[i].offset, rows[i].offset) << i;
        EXPECT_EQ(h.klvs[i].key, rows[i].key) << i;
        EXPECT_EQ(h.klvs[i].length, rows[i].length) << i;
        // Lengths always take four bytes, even small ones, which keeps the overhead of each item
        // at 20 bytes and the offsets above fixed.
        EXPECT_EQ(h.klvs[i].berBytes, 4u) << i;
    }
    // Closed complete, the footer right after 1000 packages, the index in
    // the header's last 512 bytes.
    const Bytes& b = h.bytes;
    // These are fields of the partition pack, whose value starts at byte 20: footer position,
    // header byte count, index byte count, index SID and body SID. The header count runs from the
    // primer at 0x0200 to the index at 0x1600, which is 5632 - 512 = 5120.
    EXPECT_EQ(BE(b, 44, 8), 6144u + 1000u * 312832);
    EXPECT_EQ(BE(b, 52, 8), 5120u);
    EXPECT_EQ(BE(b, 60, 8), 512u);
    EXPECT_EQ(BE(b, 68, 4), 1u);
    EXPECT_EQ(BE(b, 80, 4), 2u);
    // Row 31 is the index table segment. Its edit unit size of 312832 is the same package size
    // that places the footer above.
    const auto index = mxftest::Items(h.klvs[31]);
    EXPECT_EQ(index.at(0x3c0a), Uid(enc, 167));
    EXPECT_EQ(index.at(0x3f0b), Expect().U(25, 4).U(1, 4).bytes);
    EXPECT_EQ(index.at(0x3f05), U(312832, 4));
}

TEST(NvMxfHeaderMetadata, D10SetsReferToOneAnotherThroughTheirSlots) {
    const NvMxfComposition comp = mxftest::D10Composition(4, 1000);
    mxf::D10Encode enc(&comp);
    const Header h(enc);
    const Bytes rate = Expect().U(25, 4).U(1, 4).bytes;

    auto preface = h.Set(Uid(enc, 18));
    EXPECT_EQ(preface[0x3b02], kModified);
    EXPECT_EQ(preface[0x3b05], (Bytes{0x01, 0x02}));
    EXPECT_EQ(Batch16(preface[0x3b06]), std::vector<Bytes>{Uid(enc, 24)});
    EXPECT_EQ(preface[0x3b03], Uid(enc, 19));
    EXPECT_EQ(preface[0x3b09], mxftest::Of(UL("06.0e.2b.34.04.01.01.01.0d.01.02.01.01.01.09.00")));
    EXPECT_EQ(Batch16(preface[0x3b0a]), std::vector<Bytes>{kD10Label});
    // A batch without elements: four bytes of count and four of element size, both zero.
    EXPECT_EQ(preface[0x3b0b], Bytes(8, 0));

    auto ident = h.Set(Uid(enc, 24));
    // The generation identifier has slot 23 to itself and differs from the set's own InstanceUID
    // in slot 24.
    EXPECT_EQ(ident[0x3c09], Uid(enc, 23));
    // Strings are stored as big-endian UTF-16 without a terminator, so four characters take eight
    // bytes.
    EXPECT_EQ(ident[0x3c01], (Bytes{0, 'N', 0, 'R', 0, 'V', 0, 'A'}));
    EXPECT_EQ(ident[0x3c02], (Bytes{0, 'Y', 0, 'O', 0, 'M', 0, 'B'}));
    EXPECT_EQ(ident[0x3c04], (Bytes{0, '3', 0, '.', 0, '0', 0, '1'}));
    EXPECT_EQ(ident[0x3c05], Bytes(16, 0));
    EXPECT_EQ(ident[0x3c06], kModified);

    auto storage = h.Set(Uid(enc, 19));
    EXPECT_EQ(Batch16(storage[0x1901]), (std::vector<Bytes>{Uid(enc, 20), Uid(enc, 22)}));
    EXPECT_EQ(Batch16(storage[0x1902]), std::vector<Bytes>{Uid(enc, 25)});

    // The source package's identifier is built from its own InstanceUID in slot 22. The essence
    // container data and the material clips must repeat exactly these 32 bytes, or the chain from
    // material to essence breaks.
    const Bytes sourceUmid = Umid(kUmidPrefix, Uid(enc, 22));
    auto data = h.Set(Uid(enc, 25));
    EXPECT_EQ(data[0x2701], sourceUmid);
    // The same index SID 1 and body SID 2 as in the partition pack.
    EXPECT_EQ(data[0x3f06], U(1, 4));
    EXPECT_EQ(data[0x3f07], U(2, 4));

    auto material = h.Set(Uid(enc, 20));
    // Unlike the source package, the material package takes its identifier from a slot of its own,
    // 21, and not from its InstanceUID in slot 20.
    EXPECT_EQ(material[0x4401], Umid(kUmidPrefix, Uid(enc, 21)));
    EXPECT_EQ(material[0x4405], kCreated);
    EXPECT_EQ(material[0x4404], kModified);
    const auto materialTracks = Batch16(material[0x4403]);
    EXPECT_EQ(materialTracks, (std::vector<Bytes>{Uid(enc, 45), Uid(enc, 48), Uid(enc, 51)}));
    // Material clips point at tracks 2 and 3 of the source package, the IDs checked there below.
    // The start of 900000 frames is ten hours at 25 frames per second.
    CheckTracks(h, materialTracks,
                {{1, 0, kTimecodeDef, {}, 0},
                 {2, 0, kPictureDef, sourceUmid, 2},
                 {3, 0, kSoundDef, sourceUmid, 3}},
                1000, rate, 900000, 25, 0);

    auto source = h.Set(Uid(enc, 22));
    EXPECT_EQ(source[0x4401], sourceUmid);
    EXPECT_EQ(source[0x4701], Uid(enc, 26));
    const auto sourceTracks = Batch16(source[0x4403]);
    EXPECT_EQ(sourceTracks, (std::vector<Bytes>{Uid(enc, 109), Uid(enc, 112), Uid(enc, 115)}));
    // The chain ends here: source clips name a zero package and track 0. Only these tracks have
    // nonzero numbers, which tie them to the essence elements in the body.
    CheckTracks(h, sourceTracks,
                {{1, 0, kTimecodeDef, {}, 0},
                 {2, 0x05010100, kPictureDef, Bytes(32, 0), 0},
                 {3, 0x06011000, kSoundDef, Bytes(32, 0), 0}},
                1000, rate, 900000, 25, 0);

    auto multiple = h.Set(Uid(enc, 26));
    EXPECT_EQ(multiple[0x3001], rate);
    EXPECT_EQ(multiple[0x3004], kD10Label);
    EXPECT_EQ(Batch16(multiple[0x3f01]), (std::vector<Bytes>{Uid(enc, 27), Uid(enc, 28)}));

    auto sound = h.Set(Uid(enc, 28));
    EXPECT_EQ(h.byUid.at(Uid(enc, 28)).key, SetUL("42"));
    // Links the descriptor to track 3, the sound track; the picture descriptor names track 2 in
    // the same item. One descriptor covers all four channels.
    EXPECT_EQ(sound[0x3006], U(3, 4));
    EXPECT_EQ(sound[0x3001], rate);
    EXPECT_EQ(sound[0x3004], kD10Label);
    EXPECT_EQ(sound[0x3d03], Expect().U(48000, 4).U(1, 4).bytes);
    EXPECT_EQ(sound[0x3d02], Bytes{1});
    EXPECT_EQ(sound[0x3d04], Bytes{0});
    EXPECT_EQ(sound[0x3d07], U(4, 4));
    EXPECT_EQ(sound[0x3d01], U(16, 4));
}

TEST(NvMxfHeaderMetadata, CDCIDescriptorDescribesTheRasterInStandardOrder) {
    const NvMxfComposition comp = mxftest::D10Composition(4, 1000);
    mxf::D10Encode enc(&comp);
    const Header h(enc);
    const KLV& set = h.byUid.at(Uid(enc, 27));
    EXPECT_EQ(set.key, SetUL("28"));
    std::vector<uint16_t> tags;
    // Takes the tags from the parsed list, as the map returned by Items is sorted by tag and would
    // hide the order in which they were written.
    for (const auto& item : mxftest::ParseLocalSet(set)) tags.push_back(item.tag);
    EXPECT_EQ(tags, (std::vector<uint16_t>{
                        0x3c0a, 0x3006, 0x3001, 0x3004, 0x3215, 0x320c, 0x3203, 0x3202, 0x3216,
                        0x3205, 0x3204, 0x3206, 0x3207, 0x3208, 0x3209, 0x320a, 0x320b, 0x3217,
                        0x320e, 0x320d, 0x3210, 0x3211, 0x3213, 0x3214, 0x3212, 0x3201, 0x3301,
                        0x3302, 0x3308, 0x3303, 0x330b, 0x3307, 0x3304, 0x3305, 0x3306}));
    auto d = mxftest::Items(set);
    EXPECT_EQ(d[0x3006], U(2, 4));
    EXPECT_EQ(d[0x3004], kD10Label);
    EXPECT_EQ(d[0x3215], Bytes{1});
    EXPECT_EQ(d[0x320c], Bytes{1});
    EXPECT_EQ(d[0x3203], U(720, 4));
    // 304 lines are stored, of which 288 are shown after an offset of 16 (0x320b).
    EXPECT_EQ(d[0x3202], U(304, 4));
    EXPECT_EQ(d[0x3205], U(720, 4));
    EXPECT_EQ(d[0x3204], U(304, 4));
    EXPECT_EQ(d[0x3208], U(288, 4));  // display height before width
    EXPECT_EQ(d[0x3209], U(720, 4));
    EXPECT_EQ(d[0x320b], U(16, 4));
    EXPECT_EQ(d[0x320e], Expect().U(4, 4).U(3, 4).bytes);
    // A batch of two four-byte line numbers, 7 and 320, one for each field.
    EXPECT_EQ(d[0x320d], Expect().U(2, 4).U(4, 4).U(7, 4).U(320, 4).bytes);
    EXPECT_EQ(d[0x3210], mxftest::Of(UL("06.0e.2b.34.04.01.01.01.04.01.01.01.01.02.00.00")));
    EXPECT_EQ(d[0x3201], mxftest::Of(UL("06.0e.2b.34.04.01.01.01.04.01.02.02.01.02.01.01")));
    EXPECT_EQ(d[0x3212], Bytes{1});
    EXPECT_EQ(d[0x3301], U(8, 4));
    // Subsampling of 2 across and 1 down, which is 4:2:2.
    EXPECT_EQ(d[0x3302], U(2, 4));
    EXPECT_EQ(d[0x3308], U(1, 4));
    EXPECT_EQ(d[0x3303], Bytes{4});
    EXPECT_EQ(d[0x3307], U(0, 2));
    EXPECT_EQ(d[0x3304], U(16, 4));
    EXPECT_EQ(d[0x3305], U(235, 4));
    EXPECT_EQ(d[0x3306], U(225, 4));
}

class PerChannelHeader : public testing::TestWithParam<uint32_t> {};

// No channel, a usual pair, and the sixteen that the encoder accepts at most.
INSTANTIATE_TEST_SUITE_P(Channels, PerChannelHeader, testing::Values(0u, 2u, 16u));

// One sound element per channel: a track triple, an AES3 descriptor and a
// reference per channel, and the essence containers of both wrappings.
TEST_P(PerChannelHeader, ListsATrackAndADescriptorPerChannel) {
    const uint32_t k = GetParam();
    const NvMxfComposition comp = mxftest::DvComposition(k, 30);
    mxf::DvEncode enc(&comp);
    const Header h(enc);
    const Bytes rate = Expect().U(30000, 4).U(1001, 4).bytes;
    // Differs from the D-10 prefix in one byte, 43 in place of 13.
    const Bytes umidPrefix = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.43.13.00.00.00"));
    const Bytes sourceUmid = Umid(umidPrefix, Uid(enc, 22));

    // Whole size with key and length. Every further track or descriptor adds one 16-byte
    // reference. The D-10 material package fits the same sum with its one sound track: 140 + 20 =
    // 160 = 16 x 1 + 144.
    const auto sizeOf = [&](const Bytes& uid) { return h.byUid.at(uid).Size(); };
    EXPECT_EQ(sizeOf(Uid(enc, 18)), 198u);
    EXPECT_EQ(sizeOf(Uid(enc, 20)), 16 * k + 144);
    EXPECT_EQ(sizeOf(Uid(enc, 22)), 16 * k + 164);
    EXPECT_EQ(sizeOf(Uid(enc, 26)), 16 * k + 100);

    auto preface = h.Set(Uid(enc, 18));
    // The three labels are listed even with no channel, so the preface keeps its size of 198 bytes
    // for every k.
    EXPECT_EQ(Batch16(preface[0x3b0a]),
              (std::vector<Bytes>{mxftest::Of(mxftest::kDVLabel525), kAES3Label, kMultipleLabel}));

    std::vector<Bytes> materialRefs = {Uid(enc, 45), Uid(enc, 48)};
    std::vector<Bytes> sourceRefs = {Uid(enc, 109), Uid(enc, 112)};
    std::vector<Bytes> subDescriptors = {Uid(enc, 27)};
    std::vector<TrackExpect> materialTracks = {{1, 0, kTimecodeDef, {}, 0},
                                               {2, 0, kPictureDef, sourceUmid, 2}};
    std::vector<TrackExpect> sourceTracks = {{1, 0, kTimecodeDef, {}, 0},
                                             {2, 0x18010100, kPictureDef, Bytes(32, 0), 0}};
    // Every kind of per-channel set has a range of sixteen slots. Descriptors use 29 to 44, right
    // before the first material track in 45, and material sound tracks 61 to 76, right before
    // their sequences in 77. A seventeenth channel would run into the next range.
    for (uint32_t i = 0; i < k; ++i) {
        materialRefs.push_back(Uid(enc, 61 + i));
        sourceRefs.push_back(Uid(enc, 118 + i));
        subDescriptors.push_back(Uid(enc, 29 + i));
        materialTracks.push_back({i + 3, 0, kSoundDef, sourceUmid, i + 3});
        // The number holds the channel count in its second byte and the channel index in its last:
        // with k = 2 and i = 1 it is 0x16020301. Sound track IDs start at 3, after timecode and
        // picture.
        sourceTracks.push_back({i + 3, 0x16000300 | (k << 16) | i, kSoundDef, Bytes(32, 0), 0});
        EXPECT_EQ(h.Set(Uid(enc, 61 + i))[0x4803], Uid(enc, 77 + i));
        EXPECT_EQ(Batch16(h.Set(Uid(enc, 134 + i))[0x1001]), std::vector<Bytes>{Uid(enc, 150 + i)});
    }
    auto material = h.Set(Uid(enc, 20));
    EXPECT_EQ(material[0x4401], Umid(umidPrefix, Uid(enc, 21)));
    EXPECT_EQ(Batch16(material[0x4403]), materialRefs);
    // Start frame 107892 is one hour of drop-frame timecode: 30 x 3600 = 108000 less the 108
    // skipped numbers.
    CheckTracks(h, materialRefs, materialTracks, 30, rate, 107892, 30, 1);
    auto source = h.Set(Uid(enc, 22));
    EXPECT_EQ(Batch16(source[0x4403]), sourceRefs);
    EXPECT_EQ(source[0x4701], Uid(enc, 26));
    CheckTracks(h, sourceRefs, sourceTracks, 30, rate, 107892, 30, 1);
    EXPECT_EQ(h.Set(Uid(enc, 25))[0x2701], sourceUmid);
    EXPECT_EQ(Batch16(h.Set(Uid(enc, 26))[0x3f01]), subDescriptors);
    EXPECT_EQ(h.Set(Uid(enc, 26))[0x3004], kMultipleLabel);

    size_t aes3 = 0;
    for (const KLV& klv : h.klvs) aes3 += klv.key == SetUL("47");
    EXPECT_EQ(aes3, k);
    // The generic sound descriptor belongs to the single-element wrapping and must not appear
    // here, not even when there is no channel.
    EXPECT_EQ(h.Find(SetUL("42")), nullptr);
    for (uint32_t i = 0; i < k; ++i) {
        SCOPED_TRACE("channel " + std::to_string(i));
        const KLV& set = h.byUid.at(Uid(enc, 29 + i));
        EXPECT_EQ(set.key, SetUL("47"));
        EXPECT_EQ(set.Size(), 181u);
        auto d = mxftest::Items(set);
        EXPECT_EQ(d[0x3006], U(i + 3, 4));
        EXPECT_EQ(d[0x3001], rate);
        EXPECT_EQ(d[0x3004], kAES3Label);
        EXPECT_EQ(d[0x3d03], Expect().U(48000, 4).U(1, 4).bytes);
        // One channel per descriptor, where D-10 states all four in one. A 16-bit sample makes
        // blocks of 2 bytes, hence 48000 x 2 = 96000 bytes per second.
        EXPECT_EQ(d[0x3d07], U(1, 4));
        EXPECT_EQ(d[0x3d01], U(16, 4));
        EXPECT_EQ(d[0x3d0a], U(2, 2));
        EXPECT_EQ(d[0x3d09], U(96000, 4));
        EXPECT_EQ(d[0x3d10], Expect().U(1, 4).U(1, 4).U(1, 1).bytes);
        // A batch with one element of 24 bytes: 0x85 followed by 23 zeros.
        EXPECT_EQ(d[0x3d11], Expect().U(1, 4).U(24, 4).U(0x85, 1).Z(23).bytes);
    }
}

// A builder whose sets do not fit the header work area raises its own text
// and appends nothing.
TEST(NvMxfHeaderMetadata, BuildersThatDoNotFitRaiseTheirTextAndAppendNothing) {
    const NvMxfComposition comp = mxftest::D10Composition(4, 30);
    TestEncode enc(&comp, mxftest::D10Layout());
    struct Case {
        std::function<void()> build;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { enc.BuildPreface(); }, "Preface Set Failure"},
        {[&] { enc.BuildIdentification(); }, "Identification Set Failure"},
        {[&] { enc.BuildContentStorage(); }, "Content Storage Set Failure"},
        {[&] { enc.BuildEssenceContainerData(); }, "Essence Container Data Set Failure"},
        {[&] { enc.BuildMaterialPackage(); }, "Material Package Set Failure"},
        {[&] { enc.BuildSourcePackage(); }, "File Package Set Failure"},
        {[&] { enc.BuildMultipleDescriptor(); }, "Multi Descriptor Set Failure"},
        {[&] { enc.BuildCDCIDescriptor(); }, "Picture Essence Descriptor Set Failure"},
        {[&] { enc.BuildSoundDescriptor(); }, "Sound Essence Descriptor Set Failure"},
        {[&] { enc.BuildSourcePackageTracks(); }, "File Set Failure"},
        {[&] { enc.WriteIndexTableSegment(nullptr); }, "Index Table Set Failure"},
    };
    for (const Case& c : cases) {
        enc.ResetHeader();
        // Leaves 60 bytes free, less than any of these sets needs; even the index segment takes 80
        // + 20. The reset before it gives each case the same starting point.
        enc.AppendHeader("", [](mxf::ByteWriter& w) { w.Zeros(mxf::kHeaderWorkAreaSize - 60); });
        // Read after the filler went in, so the comparison below covers only what the builder
        // itself added. A builder of several sets, such as the source package tracks, already
        // fails at its first.
        const uint32_t before = enc.GetHeaderSize();
        try {
            c.build();
            ADD_FAILURE() << c.text << ": nothing raised";
        } catch (const mxf::EncodeFailure& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(enc.GetHeaderSize(), before) << c.text;
    }
}

}  // namespace

// The XDCAM HD encoder with an ANC data track: the data track's sets in the
// header, the ANC element's grid and the refusals (whole files with ANC are
// in NvMxfXdcamHDFileTest).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Anc.h"
#include "qelsim/Assert.h"

#include "HdFileLayout.h"
#include "HdMuxDriver.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDWithANCEncode.h"
#include "MxfReader.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::KLV;
using mxftest::UL;

// Copies the 16 bytes out, so that identifiers are compared by content and not by address.
Bytes Uid(const mxf::Encode& enc, uint32_t slot) {
    return Bytes(enc.GetInstanceUID(slot), enc.GetInstanceUID(slot) + 16);
}

// The header's sets in file order, each with its InstanceUID.
struct HeaderSets {
    Bytes bytes;
    std::vector<KLV> sets;

    // Writes the header through the encoder, which moves the encoder's offsets on. The check is an
    // EXPECT because GoogleTest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    explicit HeaderSets(mxf::XdcamHDEncode& enc) {
        mxf::BufferImp buffer(8192);
        EXPECT_TRUE(enc.WriteHeaderPartition(&buffer));
        bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
        for (const KLV& k : mxftest::ParseKLVs(bytes)) {
            // Bytes 02 53 mark a metadata set with two-byte local tags and lengths. The partition
            // pack, the primer pack and fill items have other values there and drop out, so
            // neighbours in this list are neighbouring sets.
            if (k.key[4] == 0x02 && k.key[5] == 0x53) sets.push_back(k);
        }
    }
    // Position of the set with this InstanceUID, or -1.
    int Index(const Bytes& uid) const {
        for (size_t i = 0; i < sets.size(); ++i) {
            const auto items = mxftest::Items(sets[i]);
            // Local tag 3c0a holds a set's InstanceUID, the identifier by which other sets refer
            // to it.
            const auto it = items.find(0x3c0a);
            if (it != items.end() && it->second == uid) return int(i);
        }
        return -1;
    }
    // An unknown identifier records a failure and gives an empty map. A caller's at() then throws,
    // which ends the test instead of comparing made-up values.
    std::map<uint16_t, Bytes> Set(const Bytes& uid) const {
        const int i = Index(uid);
        if (i < 0) {
            ADD_FAILURE() << "no set " << mxftest::Hex(uid);
            return {};
        }
        return mxftest::Items(sets[size_t(i)]);
    }
    // Counts the whole set, key and length included. A missing set gives 0, which no expected size
    // matches.
    size_t Size(const Bytes& uid) const {
        const int i = Index(uid);
        return i < 0 ? 0 : sets[size_t(i)].Size();
    }
};

// Joins the identifiers in the order of the slots, because the order of references in a package or
// descriptor is part of what is checked.
Bytes Refs(const mxf::Encode& enc, const std::vector<uint32_t>& slots) {
    Bytes out;
    for (uint32_t s : slots) {
        const Bytes uid = Uid(enc, s);
        out.insert(out.end(), uid.begin(), uid.end());
    }
    return out;
}

// Big-endian, as MXF stores its numbers: 300 becomes 00 00 01 2C.
Bytes U32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// With K = 8 the ANC data track is track 11 of both packages.
TEST(XdcamHDEncodeWithANC, HeaderDescribesTheAncDataTrackAfterTheSound) {
    const uint32_t k = 8;
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), k, 300);
    mxf::XdcamHDEncodeWithANC enc(&comp);
    EXPECT_EQ(enc.GetANCTrackID(), 11u);
    const HeaderSets h(enc);
    ASSERT_EQ(h.bytes.size() % 512, 0u);
    // Key and length take 20 bytes, the fixed fields with the list's head 88, and four container
    // labels 4 * 16 = 64, together 172. The header byte count starts after the pack and its fill,
    // hence the total less 512.
    EXPECT_EQ(Bytes(h.bytes.begin(), h.bytes.begin() + 172),
              hdtest::ExpectedPack(2, 0, 0, 0, h.bytes.size() - 512, 0, 0, 0, 0, true));

    const auto preface = h.Set(Uid(enc, mxf::kSlotPreface));
    EXPECT_EQ(h.Size(Uid(enc, mxf::kSlotPreface)), 214u);
    // The labels are compared in order: picture, sound, ANC, then the one for multiple containers.
    EXPECT_EQ(
        mxftest::Batch16(preface.at(0x3b0a)),
        (std::vector<Bytes>{mxftest::Of(hdtest::kMpeg2Label), mxftest::Of(hdtest::kAES3Label),
                            mxftest::Of(hdtest::kANCLabel), mxftest::Of(hdtest::kMultipleLabel)}));

    // The packages list the data track last.
    std::vector<uint32_t> material = {45, 48};
    std::vector<uint32_t> source = {109, 112};
    std::vector<uint32_t> descriptors = {27};
    // Sound has one slot per channel in each range. With 8 channels these are 61 to 68 in the
    // material package, 118 to 125 in the source package and 29 to 36 for the descriptors.
    for (uint32_t i = 0; i < k; ++i) {
        material.push_back(61 + i);
        source.push_back(118 + i);
        descriptors.push_back(29 + i);
    }
    // The ANC slots have lower numbers than the sound slots but are added after them: the position
    // in the list counts, not the slot number.
    material.push_back(55);
    source.push_back(58);
    descriptors.push_back(54);
    // Builds an MXF batch: the item count, the item size, then the items. Eleven references give 0
    // 0 0 11, 0 0 0 16 and 176 bytes of identifiers.
    const auto batch = [&](const std::vector<uint32_t>& slots) {
        Bytes b = U32(uint32_t(slots.size()));
        const Bytes size = U32(16), refs = Refs(enc, slots);
        b.insert(b.end(), size.begin(), size.end());
        b.insert(b.end(), refs.begin(), refs.end());
        return b;
    };
    EXPECT_EQ(h.Set(Uid(enc, mxf::kSlotMaterialPackage)).at(0x4403), batch(material));
    // The list grows by one 16-byte reference per channel. The constant part already holds the
    // three references for slots 45, 48 and 55, so 8 channels make 288 bytes.
    EXPECT_EQ(h.Size(Uid(enc, mxf::kSlotMaterialPackage)), 16 * k + 160);
    const auto sourcePackage = h.Set(Uid(enc, mxf::kSlotSourcePackage));
    EXPECT_EQ(sourcePackage.at(0x4403), batch(source));
    EXPECT_EQ(sourcePackage.at(0x4701), Uid(enc, mxf::kSlotMultipleDescriptor));
    // Larger than the material package by 20 bytes, which is the descriptor reference under tag
    // 4701: 4 bytes of tag and length and a 16-byte identifier.
    EXPECT_EQ(h.Size(Uid(enc, mxf::kSlotSourcePackage)), 16 * k + 180);
    EXPECT_EQ(h.Set(Uid(enc, mxf::kSlotMultipleDescriptor)).at(0x3f01), batch(descriptors));
    EXPECT_EQ(h.Size(Uid(enc, mxf::kSlotMultipleDescriptor)), 16 * k + 116);

    // The descriptor: after the last sound descriptor, before the source
    // package's tracks.
    const Bytes descriptorUid = Uid(enc, mxf::kSlotANCDataDescriptor);
    const auto descriptor = h.Set(descriptorUid);
    EXPECT_EQ(h.sets[size_t(h.Index(descriptorUid))].key,
              UL("06.0e.2b.34.02.53.01.01.0d.01.01.01.01.01.5c.00"));
    // 20 bytes of key and length, then four items with 4 bytes of tag and length each: InstanceUID
    // 20, track ID 8, rate 12 and container label 20. Together 80.
    EXPECT_EQ(h.Size(descriptorUid), 80u);
    EXPECT_EQ(descriptor.at(0x3006), U32(11));
    EXPECT_EQ(descriptor.at(0x3001), (Bytes{0, 0, 0, 25, 0, 0, 0, 1}));
    EXPECT_EQ(descriptor.at(0x3004), mxftest::Of(hdtest::kANCLabel));
    EXPECT_EQ(h.Index(descriptorUid), h.Index(Uid(enc, 29 + k - 1)) + 1);
    EXPECT_EQ(h.Index(Uid(enc, 109)), h.Index(descriptorUid) + 1);

    // The tracks, their sequences and clips: the material package's clip
    // refers to the source package's track 11, the source package's to nothing.
    const Bytes data = mxftest::Of(UL("06.0e.2b.34.04.01.01.01.01.03.02.02.03.00.00.00"));
    // The source package's 32-byte identifier: a fixed front of 16 bytes followed by the package's
    // own InstanceUID. The material clip must repeat it exactly to lead a reader to the source
    // package.
    const Bytes umid = [&] {
        Bytes u = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.13.13.00.00.00"));
        const Bytes id = Uid(enc, mxf::kSlotSourcePackage);
        u.insert(u.end(), id.begin(), id.end());
        return u;
    }();
    struct TrackCase {
        uint32_t track;
        uint32_t number;
        Bytes clipSource;
        uint32_t clipTrack;
    };
    // A track's sequence and clip sit in the two slots after it, so 55 leads to 56 and 57, and 58
    // to 59 and 60. In MXF the source track's number repeats the last four bytes of the element's
    // key, which ties the track to its data. The all-zero source of the second clip ends the
    // chain.
    for (const TrackCase& t :
         {TrackCase{55, 0, umid, 11}, TrackCase{58, 0x17010201, Bytes(32), 0}}) {
        SCOPED_TRACE(t.track);
        const auto track = h.Set(Uid(enc, t.track));
        EXPECT_EQ(track.at(0x4801), U32(11));
        EXPECT_EQ(track.at(0x4804), U32(t.number));
        EXPECT_EQ(track.at(0x4803), Uid(enc, t.track + 1));
        const auto sequence = h.Set(Uid(enc, t.track + 1));
        EXPECT_EQ(sequence.at(0x0201), data);
        // The sequence lasts as long as the composition, 300 frames.
        EXPECT_EQ(BE(sequence.at(0x0202), 0, 8), 300u);
        const auto clip = h.Set(Uid(enc, t.track + 2));
        EXPECT_EQ(clip.at(0x0201), data);
        EXPECT_EQ(clip.at(0x1101), t.clipSource);
        EXPECT_EQ(clip.at(0x1102), U32(t.clipTrack));
        EXPECT_EQ(h.Size(Uid(enc, t.track + 2)), 128u);
    }
    // Each package's data track follows its other tracks.
    EXPECT_EQ(h.Index(Uid(enc, 55)), h.Index(Uid(enc, 93 + k - 1)) + 1);
    EXPECT_EQ(h.Index(Uid(enc, 58)), h.Index(Uid(enc, 150 + k - 1)) + 1);
    // Slot 60, the source package's ANC clip, closes the header, so a set added later behind it
    // would fail here.
    EXPECT_EQ(h.Index(Uid(enc, 60)) + 1, int(h.sets.size()));
}

TEST(XdcamHDEncodeWithANC, NeedsOneSoundElementPerChannel) {
    NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 4, 10);
    comp.SetAudioCompression(mxf::AUDIO_COMPRESSION_AES3);
    // The expectation is set before the constructor runs and holds the text of the condition that
    // must fail. The constructor throws, so no encoder comes into being.
    qelsim::ExpectAssertion("_sonyComp->GetAudioCompression() == AUDIO_COMPRESSION_WAVE");
    EXPECT_THROW(mxf::XdcamHDEncodeWithANC{&comp}, qelsim::AssertionFailure);
}

// The element is padded to the grid line past a fill item's room, also when
// it is larger than the staging buffer holds.
TEST(XdcamHDEncodeWithANC, PadsTheAncElementToTheGridAndCountsIt) {
    // The size is the first multiple of 512 above length + 20, as the smallest fill item needs 20
    // bytes of key and length. 491 + 20 = 511 still ends at 512, but 492 + 20 = 512 moves on to
    // 1024. Likewise 9000 + 20 = 9020 gives 9216, more than the 8192 bytes the buffer starts with.
    const std::pair<uint32_t, uint32_t> cases[] = {{20, 512},    {491, 512},   {492, 1024},
                                                   {1003, 1024}, {1004, 1536}, {9000, 9216}};
    for (auto [length, padded] : cases) {
        SCOPED_TRACE(length);
        const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
        mxf::XdcamHDEncodeWithANC enc(&comp);
        mxf::BufferImp staging(8192);
        ASSERT_TRUE(enc.WriteHeaderPartition(&staging));
        // Taken after the header was written, so that the checks below measure what the element
        // alone adds.
        const uint64_t file = enc.GetFileOffset(), body = enc.GetBodyOffset();
        // A KLV of `length` bytes in all.
        Bytes element = mxftest::Of(hdtest::kANCKey);
        // 0x83 says that three length bytes follow, which makes 16 + 1 + 3 = 20 bytes before the
        // value. A length of 20 is thus an element with an empty value, and 492 states 472, or 00
        // 01 D8.
        element.push_back(0x83);
        const uint32_t value = length - 20;
        element.insert(element.end(), {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
        element.resize(length, 0xA5);
        ASSERT_TRUE(enc.WriteANCElement(element.data(), length, &staging));
        // The buffer held the header before this call. Its size now covers the padded element
        // alone, so the call starts the buffer afresh.
        ASSERT_EQ(staging.GetSize(), padded);
        EXPECT_EQ(Bytes(staging.GetData(), staging.GetData() + length), element);
        const auto klvs = mxftest::ParseKLVs(staging.GetData(), padded);
        ASSERT_EQ(klvs.size(), 2u);
        EXPECT_TRUE(mxftest::IsFill(klvs[1]));
        EXPECT_EQ(enc.GetFileOffset(), file + padded);
        EXPECT_EQ(enc.GetBodyOffset(), body + padded);
    }
}

// A frame without ANC data still gets its element (no packets), so that the
// index's ANC delta holds for every frame.
TEST(XdcamHDEncodeWithANC, FrameWithoutAncDataGetsAnElementWithoutPackets) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncodeWithANC enc(&comp);
    mxf::BufferImp staging(8192);
    // A null pointer is accepted together with a length of 0; the next test shows that it is
    // refused with any length it passes.
    ASSERT_TRUE(enc.WriteANCElement(nullptr, 0, &staging));
    ASSERT_EQ(staging.GetSize(), 512u);
    const auto klvs = mxftest::ParseKLVs(staging.GetData(), staging.GetSize());
    ASSERT_EQ(klvs.size(), 2u);
    EXPECT_EQ(klvs[0].key, hdtest::kANCKey);
    EXPECT_EQ(klvs[0].Value(), (Bytes{0, 0}));  // a packet count of 0
    EXPECT_TRUE(mxftest::IsFill(klvs[1]));
    // No header was written before, so both counters start at 0 and show the one padded element.
    EXPECT_EQ(enc.GetFileOffset(), 512u);
    EXPECT_EQ(enc.GetBodyOffset(), 512u);
}

// These refusals are reported by returning false, whereas a malformed element raises EncodeFailure
// in the test after this one.
TEST(XdcamHDEncodeWithANC, WritesNoAncElementWithoutRoom) {
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncodeWithANC enc(&comp);
    const auto element = qelsim::MakeANCTagElement(hdtest::kSource, 0);
    mxf::BufferImp staging(8192);
    EXPECT_FALSE(enc.WriteANCElement(nullptr, 48, &staging));
    EXPECT_FALSE(enc.WriteANCElement(element.data(), uint32_t(element.size()), nullptr));
    // A caller's block that cannot take the padded element.
    uint8_t block[256];
    mxf::BufferImp attached;
    // The buffer works on the caller's 256 bytes, while even the smallest padded element takes
    // 512. The call must fail instead of growing it as it does with a buffer of its own.
    ASSERT_TRUE(attached.Attach(block, sizeof block));
    EXPECT_FALSE(enc.WriteANCElement(element.data(), uint32_t(element.size()), &attached));
    // Refused elements must leave the counters alone, or later offsets would include bytes that
    // were never produced.
    EXPECT_EQ(enc.GetFileOffset(), 0u);
    EXPECT_EQ(enc.GetBodyOffset(), 0u);
}

// An element is one 436M KLV whose BER length states exactly the bytes handed
// in; anything else is refused with its reason and never copied, since one
// wrong length shifts every item after it for every reader of the file.
TEST(XdcamHDEncodeWithANC, RefusesAMalformedAncElementWithoutCopyingIt) {
    const auto good = qelsim::MakeANCTagElement(hdtest::kSource, 3);
    // The bytes after the 16-byte key and the 4-byte length; the expected messages are built from
    // this number.
    const uint32_t value = uint32_t(good.size() - 20);
    struct Case {
        const char* name;
        // Changes a copy of the well-formed element in place, so the cases do not affect one
        // another.
        std::function<void(Bytes&)> spoil;
        std::string failure;
    };
    // Bytes 0 to 15 are the key, byte 16 is the 0x83 and bytes 17 to 19 are the length, highest
    // byte first. Adding 1 to byte 19 states one byte too many. Cutting to 18 bytes leaves one of
    // three length bytes, while 0x89 announces nine of them.
    const std::vector<Case> cases = {
        {"OtherKey", [](Bytes& e) { e[15] ^= 1; },
         "the element's key is not the SMPTE 436M ANC element key"},
        {"LengthLongerThanTheBytes", [](Bytes& e) { e[19] += 1; },
         "the element's BER length states " + std::to_string(value + 1) + " value bytes, " +
             std::to_string(value) + " are handed in"},
        {"LengthShorterThanTheBytes", [](Bytes& e) { e.push_back(0); },
         "the element's BER length states " + std::to_string(value) + " value bytes, " +
             std::to_string(value + 1) + " are handed in"},
        {"ShortFormLength", [](Bytes& e) { e.erase(e.begin() + 17, e.begin() + 20); e[16] = 0x10; },
         "the element's BER length states 16 value bytes, " + std::to_string(value) +
             " are handed in"},
        {"IncompleteLongFormLength", [](Bytes& e) { e.resize(18); },
         "the element's BER length is incomplete"},
        {"NineByteLength", [](Bytes& e) { e[16] = 0x89; }, "the element's BER length is incomplete"},
        {"KeyOnly", [](Bytes& e) { e.resize(16); }, "an element of 16 bytes holds no key and length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes element = good;
        c.spoil(element);
        // A new encoder and buffer for each case, so the zero checks at the end are not blurred by
        // an earlier one.
        const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
        mxf::XdcamHDEncodeWithANC enc(&comp);
        mxf::BufferImp staging(8192);
        // Written out instead of using EXPECT_THROW because the message is compared too. An
        // exception of another type is not caught here and fails the test.
        try {
            enc.WriteANCElement(element.data(), uint32_t(element.size()), &staging);
            ADD_FAILURE() << "a malformed element was written";
        } catch (const mxf::EncodeFailure& e) {
            EXPECT_EQ(std::string(e.what()), "ANC Element Failure: " + c.failure);
        }
        // The refusal has to come before the copy: neither the buffer nor the counters may show a
        // trace of the element.
        EXPECT_EQ(staging.GetSize(), 0u);
        EXPECT_EQ(enc.GetFileOffset(), 0u);
        EXPECT_EQ(enc.GetBodyOffset(), 0u);
    }
    // The short form stating the bytes is a well-formed element.
    Bytes shortForm = good;
    // Without the three length bytes, the one byte after the key holds the length itself. This
    // makes the element 3 bytes shorter while its value stays as it was.
    shortForm.erase(shortForm.begin() + 17, shortForm.begin() + 20);
    shortForm[16] = uint8_t(value);
    const NvMxfComposition comp = hdtest::HdComposition(hdtest::Xdcam422(), 2, 10);
    mxf::XdcamHDEncodeWithANC enc(&comp);
    mxf::BufferImp staging(8192);
    // The short form has 7 bits for the length, so it reaches 127 at most. A larger value would
    // set the top bit and be read as the long form, and the test would no longer show what it is
    // for.
    ASSERT_LT(value, 0x80u);
    EXPECT_TRUE(enc.WriteANCElement(shortForm.data(), uint32_t(shortForm.size()), &staging));
}

}  // namespace

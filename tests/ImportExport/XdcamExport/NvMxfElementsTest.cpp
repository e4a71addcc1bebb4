/*
 * Checks the bytes that the D-10 and DV encoders write for each part of a package: system item,
 * picture element, plain sound element and AES3 sound element. Most tests build a composition,
 * make an encoder from it, call one method with a small buffer and compare the result with bytes
 * put together by hand or read back as KLVs. The encoder carries state from call to call, namely
 * the frame count, current timecode, body offset and position in the AES3 status block, so the
 * order of calls within a test matters. Refused input is checked as well, often together with that
 * state.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "ImportExport/XdcamExport/NvMxfDDvEncode.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::BE;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::TestEncode;
using mxftest::UL;

// Pictures of a few bytes in 1024-byte slots, so many frames cost little.
mxftest::TestLayout SmallPictures(uint32_t maxPicture = 900) {
    // The defaults leave room for fill after the largest picture, as 900 + 20 bytes of key and
    // length make 920 of 1024. Tests that need a picture to fill its slot exactly pass 1004, since
    // 1004 + 20 = 1024.
    mxftest::TestLayout l = mxftest::DvLayout();
    l.pictureKey = mxf::kD10PictureElementKey;
    l.pictureSlot = 1024;
    l.maxPicture = maxPicture;
    return l;
}

Bytes Content(const mxf::Buffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }
std::vector<mxftest::KLV> KLVs(const mxf::Buffer& b) {
    return mxftest::ParseKLVs(b.GetData(), b.GetSize());
}

// Moves the encoder on by count pictures without writing system items or sound. The return type
// must be void for ASSERT_TRUE to compile, and a failed assertion leaves only this helper, not the
// test that called it.
void AddFrames(TestEncode& enc, uint32_t count) {
    mxf::BufferImp b(1024);
    const uint8_t picture[4] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(enc.AddVideoFrame(picture, 4, &b));
}

// The fixed package UMID of every system item.
const Bytes kPackageUMID = [] {
    // The label gives 16 bytes and the list 24, then zeros fill it up from 40 to 64, the length
    // SystemItem states for this item.
    Bytes b = mxftest::Of(UL("06.0a.2b.34.01.01.01.05.01.01.0d.43.33.00.00.00"));
    for (uint8_t v : {0x2f, 0xdf, 0x0f, 0x00, 0x84, 0x36, 0x05, 0x80, 0x08, 0x00, 0x46, 0x02,
                      0x02, 0x21, 0xf1, 0x34, 0xc4, 0xcb, 0xf7, 0x03, 0x84, 0x36, 0x05, 0x80}) {
        b.push_back(v);
    }
    b.resize(64, 0);
    return b;
}();

// SMPTE 385M system metadata pack, then the package metadata set.
Bytes SystemItem(uint8_t rate, uint16_t continuity, const mxftest::Key& label, uint32_t timecode,
                 bool first) {
    // The length 0x39 is 57: 23 bytes up to and including the label, 17 zeros, the 0x81 flag, 4
    // bytes of timecode and 12 zeros. Counted from the start of the item, the continuity count is
    // therefore at byte 25, the flag at 60 and the timecode at 61, offsets which the tests below
    // use directly.
    Expect e;
    e.K(UL("06.0e.2b.34.02.05.01.01.0d.01.03.01.04.01.01.00")).U(0x83000039, 4);
    e.U(0x5c, 1).U(rate, 1).U(0, 1).U(0, 2).U(continuity, 2).K(label);
    e.Z(17).U(0x81, 1).U(timecode, 4).Z(12);
    e.K(UL(first ? "06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.02"
                 : "06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.01"));
    // Without the mark the set holds 1 + 2 + 64 = 67 bytes (0x43). The mark adds 1 + 2 + 26 = 29,
    // which makes 96 (0x60); its own 26 are a 16-byte key, one length byte and nine characters.
    e.U(first ? 0x83000060 : 0x83000043, 4);
    e.U(0x83, 1).U(64, 2).Raw(kPackageUMID);
    if (first) {
        // The mark is a KLV of its own, its length in one BER byte.
        e.U(0x88, 1).U(26, 2).K(UL("06.0e.2b.34.01.01.01.05.03.01.02.0a.02.00.00.00")).U(9, 1);
        const std::string mark = "_RecStart";
        e.Raw(Bytes(mark.begin(), mark.end()));
    }
    // The 20 bytes taken off are the fill's own key and length. The first item has used 77 + 20 +
    // 96 = 193 bytes, leaving 299; the others have used 164, leaving 328.
    const uint32_t fill = uint32_t(512 - e.bytes.size() - 20);
    e.K(mxftest::kFill).U(0x83000000 | fill, 4).Z(fill);
    return e.bytes;
}

TEST(NvMxfElements, FirstSystemItemCarriesTheRecStartMarkAndTheOthersDoNot) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 10);  // 01:00:00;00 at 29.97
    TestEncode enc(&comp, SmallPictures());
    mxf::BufferImp b(16);
    ASSERT_TRUE(enc.AddSystemItem(&b, 0));
    const Bytes first = SystemItem(0x07, 0, mxf::kMultipleWrappingsLabel, 0x40000001, true);
    EXPECT_EQ(Content(b), first);
    EXPECT_EQ(KLVs(b).back().length, 299u);
    EXPECT_EQ(enc.GetBodyOffset(), 512u);

    AddFrames(enc, 1);
    ASSERT_TRUE(enc.AddSystemItem(&b, 1));
    EXPECT_EQ(Content(b), SystemItem(0x07, 1, mxf::kMultipleWrappingsLabel, 0x41000001, false));
    EXPECT_EQ(KLVs(b).back().length, 328u);
    // The picture's slot counts in full between the two system items: 512 + 1024 + 512 = 2048.
    EXPECT_EQ(enc.GetBodyOffset(), 512u + 1024 + 512);
}

// The count wraps every 65536 frames: a package whose count is 0 marks the
// start of the recording again, as XDCAM does.
TEST(NvMxfElements, WrappedContinuityCountMarksTheRecordingStartAgain) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 70000);
    TestEncode enc(&comp, SmallPictures());
    AddFrames(enc, 65536);
    mxf::BufferImp b(512);
    // The count comes from the argument, not from the 65536 pictures already added, so it is the 0
    // that brings the mark back; the call with 1 right after it has none.
    ASSERT_TRUE(enc.WriteSystemItem(&b, 0));
    const auto klvs = KLVs(b);
    EXPECT_EQ(klvs[1].key, UL("06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.02"));
    EXPECT_EQ(klvs.back().length, 299u);
    EXPECT_EQ(BE(Content(b), 25, 2), 0u);
    ASSERT_TRUE(enc.WriteSystemItem(&b, 1));
    EXPECT_EQ(KLVs(b)[1].key, UL("06.0e.2b.34.02.43.01.01.0d.01.03.01.04.01.02.01"));
}

struct TimecodeCase {
    ExactEditRate_t rate;
    timecode_t start;
    uint32_t frames;    // pictures before the system item
    uint32_t expected;  // SMPTE 12M bytes: frames, seconds, minutes, hours
};

// Runs each start timecode forward by adding pictures, so the encoder's own counting is tested
// along with the packing into bytes. The digits are BCD: 37 frames at 25 a second are 1 second and
// 12 frames, read as 0x12010010. At 59.94, 59 frames are pair 29 with the odd flag in the seconds
// byte, 0x29800000.
class SystemItemTimecode : public testing::TestWithParam<TimecodeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Rates, SystemItemTimecode,
    testing::Values(TimecodeCase{ER_25, TCConstruct(10, 0, 0, 0, 25, false), 0, 0x00000010},
                    TimecodeCase{ER_25, TCConstruct(10, 0, 0, 0, 25, false), 37, 0x12010010},
                    // Drop-frame: minute 1 starts at label 02; the 0x40 flag marks it.
                    TimecodeCase{ER_29_97, TCConstruct(1, 0, 0, 0, 30, true), 1800, 0x42000101},
                    // Above 30 frames a second the label counts pairs, the odd frame
                    // flagged in the seconds (60) or the hours (50).
                    TimecodeCase{ER_59_940, TCConstruct(0, 0, 0, 0, 60, false), 1, 0x00800000},
                    TimecodeCase{ER_59_940, TCConstruct(0, 0, 0, 0, 60, false), 2, 0x01000000},
                    TimecodeCase{ER_59_940, TCConstruct(0, 0, 0, 0, 60, false), 59, 0x29800000},
                    TimecodeCase{ER_59_940, TCConstruct(0, 0, 59, 59, 60, true), 1, 0x42000100},
                    TimecodeCase{ER_50, TCConstruct(0, 0, 0, 0, 50, false), 1, 0x00000080},
                    TimecodeCase{ER_50, TCConstruct(0, 0, 0, 0, 50, false), 3, 0x01000080}));

TEST_P(SystemItemTimecode, CarriesTheCurrentFrameAsSMPTE12M) {
    const TimecodeCase& c = GetParam();
    NvMxfComposition comp = mxftest::DvComposition(2, 100);
    // Rate and start are set before the encoder is made from the composition.
    comp.SetEditRate(c.rate);
    comp.SetStartTimecode(c.start);
    TestEncode enc(&comp, SmallPictures());
    AddFrames(enc, c.frames);
    mxf::BufferImp b(512);
    // With no pictures added the count is 0 and the item has the longer first form. The timecode
    // stays at the same offset, because it belongs to the pack ahead of the part that differs.
    ASSERT_TRUE(enc.WriteSystemItem(&b, uint16_t(c.frames)));
    EXPECT_EQ(Content(b)[60], 0x81);
    EXPECT_EQ(BE(Content(b), 61, 4), c.expected) << std::hex << BE(Content(b), 61, 4);
}

TEST(NvMxfElements, PictureElementIsPaddedToItsSlot) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 10);
    TestEncode enc(&comp, SmallPictures());
    mxf::BufferImp b(16);
    const Bytes picture(1000, 0x5A);
    ASSERT_TRUE(enc.AddVideoFrame(picture.data(), 100, &b));
    Expect e;
    e.K(UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.05.01.01.00")).U(0x83000064, 4);
    // The picture and its head take 120 bytes and the fill's head 20 more, so 884 zeros complete
    // the slot of 1024.
    e.Raw(Bytes(100, 0x5A)).K(mxftest::kFill).U(0x83000000 | (1024 - 120 - 20), 4);
    e.Z(1024 - 140);
    EXPECT_EQ(Content(b), e.bytes);
    EXPECT_EQ(enc.GetFrameCount(), 1u);
    EXPECT_EQ(enc.GetBodyOffset(), 1024u);
    EXPECT_EQ(enc.GetCurrentTimecode().frames, comp.GetStartTimecode().frames + 1);

    ASSERT_TRUE(enc.AddVideoFrame(picture.data(), 900, &b));  // the largest picture
    const auto klvs = KLVs(b);
    ASSERT_EQ(klvs.size(), 2u);
    EXPECT_EQ(klvs[0].length, 900u);
    EXPECT_EQ(klvs[1].End(), 1024u);

    // A null picture is reported by the return value, whereas one above the largest size throws.
    // In neither case may the frame be counted.
    EXPECT_FALSE(enc.AddVideoFrame(nullptr, 10, &b));
    EXPECT_EQ(enc.GetFrameCount(), 2u);
}

// A picture larger than the format's largest (a DV50 frame handed to the DV25
// encoder) is refused with its reason; cut, it would decode as garbage in a
// file that looks whole.
TEST(NvMxfElements, PictureLargerThanTheFormatsLargestIsRefusedNotCut) {
    const NvMxfComposition comp = mxftest::SdComposition(mxf::ksVideoFormat_DV25, false, 2, 10);
    mxf::DvEncode enc(&comp);
    mxf::BufferImp b(16);
    // Twice the 144000 bytes the encoder accepts at 25 frames a second.
    const Bytes dv50(288000, 0x3F);
    try {
        enc.AddVideoFrame(dv50.data(), uint32_t(dv50.size()), &b);
        ADD_FAILURE() << "a DV50 frame was written";
    } catch (const mxf::EncodeFailure& e) {
        EXPECT_STREQ(e.what(),
                     "Build Video Frame Failure: a picture of 288000 bytes is larger than the "
                     "144000 bytes of this format");
    }
    // The refusal must come before anything is changed: buffer, frame count, body offset and
    // timecode are as they were, and the same encoder then takes a picture of exactly 144000
    // bytes.
    EXPECT_EQ(b.GetSize(), 0u);
    EXPECT_EQ(enc.GetFrameCount(), 0u);
    EXPECT_EQ(enc.GetBodyOffset(), 0u);
    EXPECT_EQ(enc.GetCurrentTimecode().frames, comp.GetStartTimecode().frames);
    ASSERT_TRUE(enc.AddVideoFrame(dv50.data(), 144000, &b));
}

// Handed around, the picture is never copied by the encoder: its head and
// fill around the picture's own bytes are the element AddVideoFrame writes,
// and the encoder counts the frame the same way.
TEST(NvMxfElements, PictureHandedAroundMakesTheSameElementWithoutACopy) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 10);
    const Bytes picture(1004, 0x5A);
    for (uint32_t length : {100u, 900u}) {
        SCOPED_TRACE(length);
        // Two encoders start from the same state, because each call advances the one it is made on
        // and the counters are compared afterwards.
        TestEncode copied(&comp, SmallPictures(1004)), around(&comp, SmallPictures(1004));
        mxf::BufferImp whole(16), head(16), fill(16);
        ASSERT_TRUE(copied.AddVideoFrame(picture.data(), length, &whole));
        ASSERT_TRUE(around.AddVideoFrameAround(length, &head, &fill));
        Bytes joined = Content(head);
        joined.insert(joined.end(), picture.begin(), picture.begin() + length);
        const Bytes rest = Content(fill);
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, Content(whole));
        EXPECT_EQ(around.GetFrameCount(), copied.GetFrameCount());
        EXPECT_EQ(around.GetBodyOffset(), copied.GetBodyOffset());
        EXPECT_EQ(around.GetCurrentTimecode().frames, copied.GetCurrentTimecode().frames);
    }
    // A picture that fills its slot has no fill; one too large is refused.
    TestEncode enc(&comp, SmallPictures(1004));
    mxf::BufferImp head(16), fill(16);
    ASSERT_TRUE(enc.AddVideoFrameAround(1004, &head, &fill));
    EXPECT_EQ(head.GetSize(), 20u);
    EXPECT_EQ(fill.GetSize(), 0u);
    // Two different refusals: 990 is within the limit but leaves 1024 - 1010 = 14 bytes, too few
    // for a fill's 20-byte head, and returns false; 1005 is over the limit of 1004 and throws.
    // Neither is counted, so the frame count stays 1.
    EXPECT_FALSE(enc.AddVideoFrameAround(990, &head, &fill));  // 14 bytes left over
    EXPECT_THROW(enc.AddVideoFrameAround(1005, &head, &fill), mxf::EncodeFailure);
    EXPECT_EQ(enc.GetFrameCount(), 1u);
}

TEST(NvMxfElements, PictureThatLeavesNoRoomForFillIsRefused) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 10);
    TestEncode enc(&comp, SmallPictures(1004));
    mxf::BufferImp b(16);
    const Bytes picture(1004, 1);
    EXPECT_FALSE(enc.AddVideoFrame(picture.data(), 990, &b));  // 14 bytes left over
    EXPECT_EQ(enc.GetFrameCount(), 0u);
    EXPECT_EQ(enc.GetBodyOffset(), 0u);
    ASSERT_TRUE(enc.AddVideoFrame(picture.data(), 1004, &b));  // exactly the slot
    EXPECT_EQ(KLVs(b).size(), 1u);
}

TEST(NvMxfElements, SoundElementIsPaddedToTheSoundSlot) {
    NvMxfComposition comp = mxftest::DvComposition(4, 10);
    TestEncode enc(&comp, SmallPictures());
    ASSERT_EQ(enc.GetSoundSlotSize(), 3584u);
    mxf::BufferImp b(16);
    const Bytes samples(4000, 0x33);
    // The last two arguments are the number of channels and this channel's index, which become the
    // 04 and the final 02 of the key. 3204 + 20 bytes of sound and 20 for the fill's head leave
    // 340 of the 3584.
    ASSERT_TRUE(enc.AddSoundElement(samples.data(), 3204, &b, 4, 2));  // 1602 16-bit samples
    const auto klvs = KLVs(b);
    ASSERT_EQ(klvs.size(), 2u);
    EXPECT_EQ(klvs[0].key, UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.16.04.03.02"));
    EXPECT_EQ(klvs[0].Value(), Bytes(3204, 0x33));
    EXPECT_EQ(klvs[1].key, mxftest::kFill);
    EXPECT_EQ(klvs[1].length, 340u);
    EXPECT_EQ(b.GetSize(), 3584u);
    EXPECT_EQ(enc.GetBodyOffset(), 3584u);
    EXPECT_EQ(enc.GetFileOffset(), 0u);  // a fixed-size package: the layout is known

    ASSERT_TRUE(enc.AddSoundElement(samples.data(), 3564, &b, 4, 3));  // fills the slot
    EXPECT_EQ(KLVs(b).size(), 1u);
    // 3550 + 20 leaves 14 bytes, too few for fill, and 4000 does not fit the slot at all. Unlike
    // an oversized picture, oversized sound returns false instead of throwing. The body offset
    // below counts just the two elements that were written.
    EXPECT_FALSE(enc.AddSoundElement(samples.data(), 3550, &b, 4, 3));
    EXPECT_FALSE(enc.AddSoundElement(samples.data(), 4000, &b, 4, 3));
    EXPECT_EQ(enc.GetBodyOffset(), 2u * 3584);

    // HD packages vary in size: the encoder follows the file offset itself.
    comp.SetVideoFormat(mxf::ksVideoFormat_LongGOP);
    TestEncode hd(&comp, SmallPictures());
    ASSERT_TRUE(hd.AddSoundElement(samples.data(), 3204, &b, 4, 0));
    EXPECT_EQ(hd.GetFileOffset(), 3584u);
}

// SMPTE 331M / AES3 subframe: what a reader takes from the 32-bit word.
struct Subframe {
    // From the lowest bit up: three bits of channel number, the block start flag, 24 bits of
    // audio, validity, user data, channel status and parity.
    uint32_t word;
    uint32_t Channel() const { return word & 7; }
    bool BlockStart() const { return (word >> 3) & 1; }
    uint32_t Audio24() const { return (word >> 4) & 0xFFFFFF; }
    uint32_t ChannelStatus() const { return (word >> 30) & 1; }
    // Parity covers bits 4 to 31 with the parity bit itself included, so the number of ones there
    // must be even. The channel number and block start flag in the low four bits are masked out
    // because they take no part in it.
    bool EvenParity() const { return std::popcount(word & 0xFFFFFFF0u) % 2 == 0; }
    bool ValidityAndUserClear() const { return ((word >> 28) & 3) == 0; }
};

// A step of 37 per sample and 3001 per channel makes swapped channels or a shift in time visible.
// The values reach 9003 + 59237 - 20000 = 48240 in channel 3, beyond 16 bits; the test stores and
// compares only the low 16 bits, so both sides wrap alike. Times 97 they still fit in 24 bits.
int32_t TestSample(uint32_t channel, uint32_t s, bool bits24) {
    const int32_t v = int32_t(channel * 3001 + s * 37) - 20000;
    return bits24 ? v * 97 : v;
}

class AES3Element : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Bits, AES3Element, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bits24" : "Bits16"; });

TEST_P(AES3Element, CarriesEightChannelsOfSubframesWithStatusAndParity) {
    const bool bits24 = GetParam();
    NvMxfComposition comp = mxftest::D10Composition(4, 10, bits24);
    comp.SetEditRate(ER_29_97);
    mxf::D10Encode enc(&comp);
    const uint32_t bytes = bits24 ? 3 : 2;
    const uint32_t n = 1602;
    // Channel 1 holds fewer samples than the element: the rest is silence.
    const uint32_t held[4] = {n, 100, n, n};
    // The unique pointers own the sample buffers and the second vector only borrows them, so
    // channels must live until the encoder call is done.
    std::vector<std::unique_ptr<mxf::BufferImp>> channels;
    std::vector<const mxf::Buffer*> pointers;
    for (uint32_t c = 0; c < 4; ++c) {
        channels.push_back(std::make_unique<mxf::BufferImp>(n * bytes));
        uint8_t* p = channels.back()->GetData();
        for (uint32_t s = 0; s < held[c]; ++s) {
            const uint32_t v = uint32_t(TestSample(c, s, bits24));
            for (uint32_t i = 0; i < bytes; ++i) p[s * bytes + i] = uint8_t(v >> (8 * i));
        }
        // Each buffer has room for all 1602 samples, and its size tells the encoder how many are
        // really there. Channel 1 ends up with 200 or 300 bytes, and whatever lies behind them
        // must not reach the element.
        channels.back()->SetSize(held[c] * bytes);
        pointers.push_back(channels.back().get());
    }
    mxf::BufferImp b(16);
    ASSERT_TRUE(enc.AddAES3SoundElement(pointers.data(), 4, n, &b, 3));
    const Bytes out = Content(b);
    ASSERT_EQ(out.size(), 51712u);
    EXPECT_EQ(enc.GetBodyOffset(), 51712u);
    const auto klvs = mxftest::ParseKLVs(out);
    ASSERT_EQ(klvs.size(), 2u);
    // The length covers the 4-byte element header and 32 bytes per sample, 51268 in all. With 20
    // bytes of key and length that is 51288, and the fill takes the remaining 424 of 51712.
    EXPECT_EQ(klvs[0].key, UL("06.0e.2b.34.01.02.01.01.0d.01.03.01.06.01.10.00"));
    EXPECT_EQ(klvs[0].length, 4u + 32 * n);
    EXPECT_EQ(klvs[0].Size() + klvs[1].Size(), 51288u + 424);
    // Element header: five-frame sequence, sample count (little-endian), valid channels.
    EXPECT_EQ(Bytes(klvs[0].value, klvs[0].value + 4), (Bytes{0x83, 0x42, 0x06, 0x0F}));

    Bytes status(24, 0);
    for (uint32_t s = 0; s < n; ++s) {
        for (uint32_t c = 0; c < 8; ++c) {
            const uint8_t* p = klvs[0].value + 4 + 32 * s + 4 * c;
            const Subframe f{uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                             uint32_t(p[3]) << 24};
            SCOPED_TRACE("sample " + std::to_string(s) + " channel " + std::to_string(c));
            ASSERT_EQ(f.Channel(), c);
            ASSERT_EQ(f.BlockStart(), s % 192 == 0);
            ASSERT_TRUE(f.EvenParity());
            ASSERT_TRUE(f.ValidityAndUserClear());
            // The test on c comes first because held has four entries while the element has eight
            // channels. Channels 4 to 7 and the end of channel 1 must be zero audio, yet they
            // still carry channel number, status and correct parity.
            const int32_t expected = c < 4 && s < held[c] ? TestSample(c, s, bits24) : 0;
            if (bits24) {
                ASSERT_EQ(f.Audio24(), uint32_t(expected) & 0xFFFFFF);
            } else {
                // A 16-bit sample sits in the upper part of the 24 audio bits with its low byte
                // zero: -20000 is 0xB1E0 and is read as 0xB1E000.
                ASSERT_EQ(f.Audio24(), (uint32_t(expected) & 0xFFFF) << 8);
            }
            // One status bit comes with each sample, lowest bit of each byte first, so the first
            // 192 samples of a channel give the 24 bytes. 0x85, for example, means ones at samples
            // 0, 2 and 7.
            if (c == 0 && s < 192) status[s / 8] |= uint8_t(f.ChannelStatus() << (s % 8));
        }
    }
    Bytes expectedStatus = {0x85, 0x08, 0x0C, 0x00};
    expectedStatus.resize(22, 0);
    expectedStatus.push_back(0xE0);
    expectedStatus.push_back(0x63);
    EXPECT_EQ(status, expectedStatus);
}

// The element header flags as valid the channels handed in, all eight when
// the format carries eight (a receiver may mute a channel not flagged).
TEST(NvMxfElements, AES3ElementFlagsEveryChannelItCarries) {
    const std::pair<uint32_t, uint8_t> cases[] = {{8, 0xFF}, {4, 0x0F}, {2, 0x03}, {0, 0x00}};
    for (auto [channels, flags] : cases) {
        // The composition gets at least one channel even in the case that hands in none, so that
        // case tests an empty pointer list and not a composition without sound.
        NvMxfComposition comp = mxftest::D10Composition(std::max(channels, 1u), 10);
        mxf::D10Encode enc(&comp);
        mxf::BufferImp b(16);
        // The buffers stay empty: a channel is flagged because it was handed in, not because it
        // holds samples. The vector has its final size before the addresses are taken, so they
        // remain valid.
        std::vector<mxf::BufferImp> silent(channels);
        std::vector<const mxf::Buffer*> pointers;
        for (auto& c : silent) pointers.push_back(&c);
        ASSERT_TRUE(enc.WriteAES3SoundElement(pointers.data(), channels, 1920, &b, 0));
        EXPECT_EQ(b.GetData()[20 + 3], flags) << channels << " channels";
    }
}

// A channel-status block is 192 frames of the stream: it runs on from one
// element to the next, so at 29.97 (1602 and 1601 frames an element) the
// blocks straddle the elements and every one is whole.
TEST(NvMxfElements, AES3ChannelStatusBlocksRunOnAcrossElements) {
    NvMxfComposition comp = mxftest::D10Composition(4, 10);
    comp.SetEditRate(ER_29_97);
    mxf::D10Encode enc(&comp);
    const uint8_t status[24] = {0x85, 0x08, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, 0,    0,
                                0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0xE0, 0x63};
    mxf::BufferImp b(16);
    uint64_t frame = 0;
    // The frame counter runs on through all five elements. 1602 is 8 * 192 + 66, so the second
    // element opens at bit 66 of a block, and the third at bit 131. An encoder that restarted the
    // block with each element would fail at the first sample of the second.
    for (uint32_t n : {1602u, 1601u, 1602u, 1601u, 1602u}) {
        ASSERT_TRUE(enc.WriteAES3SoundElement(nullptr, 0, n, &b, 1));
        // Skips the 20 bytes of key and length and the 4-byte element header to reach the first
        // group of eight subframes.
        const uint8_t* groups = b.GetData() + 24;
        for (uint32_t s = 0; s < n; ++s, ++frame) {
            for (uint32_t c = 0; c < 8; ++c) {
                const uint8_t* p = groups + 32 * s + 4 * c;
                const Subframe f{uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                 uint32_t(p[3]) << 24};
                const uint32_t bit = uint32_t(frame % 192);
                ASSERT_EQ(f.BlockStart(), bit == 0) << "frame " << frame;
                ASSERT_EQ(f.ChannelStatus(), uint32_t(status[bit / 8] >> (bit % 8)) & 1)
                    << "frame " << frame;
            }
        }
    }
    // A new file starts a new block.
    mxf::BufferImp header(16);
    // After 8008 frames the stream stands at bit 136 of a block, so without a reset by the header
    // partition the next element could not open with a block start.
    ASSERT_TRUE(enc.WriteHeaderPartition(&header));
    ASSERT_TRUE(enc.WriteAES3SoundElement(nullptr, 0, 1602, &b, 1));
    // The lowest byte of the first subframe is enough, since the block start flag is bit 3.
    EXPECT_TRUE(Subframe{uint32_t(b.GetData()[24])}.BlockStart());
}

TEST(NvMxfElements, AES3ElementKeepsItsSizeOverTheCadence) {
    NvMxfComposition comp = mxftest::D10Composition(4, 10);
    comp.SetEditRate(ER_29_97);
    mxf::D10Encode enc(&comp);
    mxf::BufferImp b(16);
    for (uint32_t n : {1602u, 1601u}) {
        ASSERT_TRUE(enc.WriteAES3SoundElement(nullptr, 0, n, &b, 1));
        const auto klvs = KLVs(b);
        EXPECT_EQ(b.GetSize(), 51712u) << n;
        // One sample fewer means 32 bytes more for the fill: 424 after 1602 samples, 456 after
        // 1601. A constant total is what keeps packages the same size over the cadence.
        EXPECT_EQ(klvs[1].Size(), 51712u - (32 * n + 24)) << n;
    }
    // 25 frames a second: 1920 samples in 61952 bytes.
    const NvMxfComposition pal = mxftest::D10Composition(4, 10);
    mxf::D10Encode enc25(&pal);
    ASSERT_TRUE(enc25.WriteAES3SoundElement(nullptr, 0, 1920, &b, 0));
    EXPECT_EQ(b.GetSize(), 61952u);
    // A count the header's 16 bits cannot state.
    try {
        // 65536 is the first count beyond 16 bits, and its low 16 bits are all zero. It must throw
        // rather than return false, and the ADD_FAILURE below catches a normal return of either
        // value.
        enc25.WriteAES3SoundElement(nullptr, 0, 65536, &b, 0);
        ADD_FAILURE() << "an element of 65536 samples";
    } catch (const mxf::EncodeFailure& e) {
        EXPECT_STREQ(e.what(), "Build Audio Frame Failure");
    }
}

}  // namespace

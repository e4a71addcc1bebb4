/*
 * Checks the figures an encoder derives from a composition, and how it pads data to the 512-byte
 * grid. A composition goes by pointer into a test encoder or the D-10 encoder, whose getters, fill
 * helpers and size estimate are then compared with numbers worked out by hand. Refusals are tested
 * by announcing the assertion text first and then making the call that raises it. Some tests
 * switch the assert policy to Continue, to see what the caller gets when the assertion itself does
 * not throw.
 */
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ExactEditRate.h"
#include "qelsim/Assert.h"
#include "qelsim/Console.h"
#include "qelsim/Win.h"

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "MxfReader.h"
#include "MxfTestEncoder.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;
using mxftest::Bytes;
using mxftest::Expect;
using mxftest::TestEncode;

// Per-channel sound at a rate, with a small picture slot.
NvMxfComposition WaveComposition(ExactEditRate_t rate, bool bits24, uint32_t channels = 2) {
    NvMxfComposition c;
    c.SetEditRate(rate);
    c.SetVideoFormat(mxf::ksVideoFormat_LongGOP);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    c.SetAudioQuantization(bits24 ? mxf::AUDIO_QUANTIZATION_24 : mxf::AUDIO_QUANTIZATION_16);
    c.SetAudioChannelCount(channels);
    return c;
}

// One edit rate with the figures expected from it. The partition length is not a fixed time: 240
// frames last ten seconds at 24 but 9.6 seconds at 25. The slots are bytes per channel and frame.
struct RateCase {
    ExactEditRate_t rate;
    uint32_t numerator, denominator;
    uint16_t rounded;
    uint8_t rateByte;
    uint32_t partitionFrames;
    uint32_t slot16, slot24;
};

class EncoderRates : public testing::TestWithParam<RateCase> {};

// MXF rate over 1001 for the NTSC family; E from the rate; S the 48 kHz
// bytes of a frame rounded up past a whole 512-byte grid.
INSTANTIATE_TEST_SUITE_P(
    Rates, EncoderRates,
    testing::Values(RateCase{ER_23_976, 24000, 1001, 24, 0x03, 240, 4096, 6144},
                    RateCase{ER_24, 24, 1, 24, 0x03, 240, 4096, 6144},
                    RateCase{ER_25, 25, 1, 25, 0x04, 240, 4096, 6144},
                    RateCase{ER_29_97, 30000, 1001, 30, 0x07, 300, 3584, 5120},
                    RateCase{ER_30, 30, 1, 30, 0x07, 300, 3584, 5120},
                    RateCase{ER_50, 50, 1, 50, 0x0A, 480, 2048, 3072},
                    RateCase{ER_59_940, 60000, 1001, 60, 0x0D, 600, 2048, 2560},
                    RateCase{ER_60, 60, 1, 60, 0x0D, 600, 2048, 2560}));

// At 25 a frame has 48000 / 25 = 1920 samples, so 3840 bytes at 16 bits go up to 4096 and 5760
// bytes at 24 bits to 6144. At 29.97 some 1601.6 samples, about 3204 bytes, go up to 3584.
TEST_P(EncoderRates, DeriveTheFileRatesPartitionLengthAndSoundSlot) {
    const RateCase& c = GetParam();
    for (bool bits24 : {false, true}) {
        const NvMxfComposition comp = WaveComposition(c.rate, bits24);
        TestEncode enc(&comp, mxftest::DvLayout());
        EXPECT_EQ(enc.GetMxfEditRateNumerator(), c.numerator);
        EXPECT_EQ(enc.GetMxfEditRateDenominator(), c.denominator);
        EXPECT_EQ(enc.GetRoundedFrameRate(), c.rounded);
        EXPECT_EQ(enc.GetContentPackageRate(), c.rateByte);
        EXPECT_EQ(enc.GetEditUnitsPerBodyPartition(), c.partitionFrames);
        EXPECT_EQ(enc.GetSoundSlotSize(), bits24 ? c.slot24 : c.slot16);
        EXPECT_EQ(enc.GetQuantizationBits(), bits24 ? 24u : 16u);
    }
}

TEST(NvMxfEncode, RefusesRatesWithoutAContentPackageRate) {
    const NvMxfComposition comp = WaveComposition(ExactEditRate_t{15, 0}, false);
    qelsim::ExpectAssertion("NvGenericXDCAM_MXF::Encode invalid edit rate");
    EXPECT_THROW(TestEncode(&comp, mxftest::DvLayout()), qelsim::AssertionFailure);
    // Where the host lets the program go on, no encoder comes out either.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    // The constructor has to throw by itself here, as the assertion no longer does. The exception
    // type changes to EncodeFailure while the text stays the same.
    try {
        TestEncode enc(&comp, mxftest::DvLayout());
        ADD_FAILURE() << "an encoder at 15 frames per second";
    } catch (const mxf::EncodeFailure& e) {
        EXPECT_STREQ(e.what(), "NvGenericXDCAM_MXF::Encode invalid edit rate");
    }
}

TEST(NvMxfEncode, AES3SoundIsOnlyAt25And2997AndNeedsNoChannelToSizeItsSlot) {
    struct Case {
        ExactEditRate_t rate;
        uint32_t channels, slot;
    };
    // The expected slot is the whole AES3 element divided by the channel count in integers, so
    // three channels give 61952 / 3 = 20650 with the remainder dropped. Zero channels must not
    // divide and give the undivided 51712.
    for (const Case& c : {Case{ER_29_97, 4, 51712 / 4}, Case{ER_25, 8, 61952 / 8},
                          Case{ER_25, 3, 61952 / 3}, Case{ER_29_97, 0, 51712}}) {
        NvMxfComposition comp = mxftest::D10Composition(c.channels, 10);
        comp.SetEditRate(c.rate);
        mxf::D10Encode enc(&comp);
        EXPECT_EQ(enc.GetSoundSlotSize(), c.slot) << c.channels;
    }
    NvMxfComposition comp = mxftest::D10Composition(4, 10);
    comp.SetEditRate(ER_50);
    qelsim::ExpectAssertion("not supported/implemented");
    EXPECT_THROW(mxf::D10Encode{&comp}, qelsim::AssertionFailure);
}

TEST(NvMxfEncode, RefusesMoreThanSixteenChannels) {
    // Seventeen is the first count past the limit; the header tests cover sixteen as the largest
    // that works.
    const NvMxfComposition comp = WaveComposition(ER_25, false, 17);
    qelsim::ExpectAssertion("audio channel count <= 16");
    EXPECT_THROW(TestEncode(&comp, mxftest::DvLayout()), qelsim::AssertionFailure);
}

TEST(NvMxfEncode, DrawsEveryInstanceIdentifierAfreshPerEncoder) {
    const NvMxfComposition comp = mxftest::DvComposition(2, 10);
    const auto uids = [&](const TestEncode& enc) {
        std::vector<Bytes> out;
        for (uint32_t s = 0; s < mxf::kInstanceSlotCount; ++s) {
            // Copies the 16 bytes out, because the encoders passed in below are temporaries that
            // are gone once the statement ends.
            out.emplace_back(enc.GetInstanceUID(s), enc.GetInstanceUID(s) + 16);
        }
        return out;
    };
    qelsim::SetGuidSeed(7);
    const auto first = uids(TestEncode(&comp, mxftest::DvLayout()));
    const auto second = uids(TestEncode(&comp, mxftest::DvLayout()));
    std::set<Bytes> distinct;
    for (uint32_t s = 0; s < mxf::kInstanceSlotCount; ++s) {
        // Slots below the preface are never drawn and stay zero. They are kept out of the set,
        // where they would collapse into one entry and spoil the count.
        if (s < mxf::kSlotPreface) {
            EXPECT_EQ(first[s], Bytes(16, 0)) << s;
            continue;
        }
        distinct.insert(first[s]);
        distinct.insert(second[s]);
    }
    // Both encoders feed one set, so a repeat within an encoder or between the two would make it
    // smaller than twice the number of drawn slots.
    EXPECT_EQ(distinct.size(), 2u * (mxf::kInstanceSlotCount - mxf::kSlotPreface));
    // The same seed must bring back the same identifiers in the same slots, which also pins the
    // order in which they are drawn.
    qelsim::SetGuidSeed(7);
    EXPECT_EQ(uids(TestEncode(&comp, mxftest::DvLayout())), first);
}

class EncoderFill : public testing::Test {
protected:
    // Declared before the encoder, which takes its address: members are initialized in declaration
    // order and destroyed in reverse.
    NvMxfComposition m_comp = mxftest::DvComposition(2, 10);
    TestEncode m_enc{&m_comp, mxftest::DvLayout()};
};

TEST_F(EncoderFill, RoundsUpToTheGrid) {
    EXPECT_EQ(m_enc.RoundUpToKAG(0), 0u);
    EXPECT_EQ(m_enc.RoundUpToKAG(1), 512u);
    EXPECT_EQ(m_enc.RoundUpToKAG(512), 512u);
    EXPECT_EQ(m_enc.RoundUpToKAG(513), 1024u);
}

TEST_F(EncoderFill, FillToKAGLeavesRoomForAFillItemOrTakesTheNextGridLine) {
    struct Case {
        uint32_t length, target;
    };
    // A fill item needs 20 bytes, 16 of key and 4 of length. From 491 the gap to 512 is 21, which
    // leaves one byte of fill; from 492 it is exactly 20 and the target moves on to 1024. An
    // aligned 512 also gets a full item up to 1024, unlike in RoundUpToKAG.
    for (const Case& c :
         {Case{491, 512}, Case{492, 1024}, Case{512, 1024}, Case{0, 512}, Case{1000, 1024}}) {
        // The 0xEE pattern shows writes outside the gap: the bytes just before and just after it
        // are checked below.
        std::vector<uint8_t> bytes(2048, 0xEE);
        EXPECT_EQ(m_enc.FillToKAG(bytes.data(), c.length), c.target) << c.length;
        const auto klvs = mxftest::ParseKLVs(bytes.data(), c.target, c.length);
        ASSERT_EQ(klvs.size(), 1u);
        EXPECT_EQ(klvs[0].key, mxftest::kFill);
        EXPECT_EQ(klvs[0].length, c.target - c.length - 20);
        EXPECT_EQ(bytes[c.target], 0xEE);
        if (c.length > 0) {
            EXPECT_EQ(bytes[c.length - 1], 0xEE);
        }
    }
}

TEST_F(EncoderFill, WriteFillClosesGapsOfTwentyBytesOrMoreAndNothingElse) {
    std::vector<uint8_t> bytes(64, 0xEE);
    EXPECT_TRUE(m_enc.WriteFill(bytes.data(), 8, 8));
    EXPECT_EQ(bytes, std::vector<uint8_t>(64, 0xEE));
    EXPECT_EQ(qelsim::ConsoleText(), "\nSizes are equal!!!!");

    // A gap of exactly 20 is enough here: key and length fill it, and 0x83000000 is a four-byte
    // length field that holds zero.
    EXPECT_TRUE(m_enc.WriteFill(bytes.data(), 8, 28));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 28),
              Expect().K(mxftest::kFill).U(0x83000000, 4).bytes);
    EXPECT_EQ(bytes[28], 0xEE);

    // From 30 to 40 there are 10 bytes, 10 short of an empty fill item. A target below the current
    // position is a different error with its own text.
    qelsim::ExpectAssertion("fillerSize >= 0");
    EXPECT_THROW(m_enc.WriteFill(bytes.data(), 30, 40), qelsim::AssertionFailure);
    qelsim::ExpectAssertion("this should not happen");
    EXPECT_THROW(m_enc.WriteFill(bytes.data(), 41, 40), qelsim::AssertionFailure);
    // Under a host that goes on, the gap stays untouched and the call fails.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    EXPECT_FALSE(m_enc.WriteFill(bytes.data(), 30, 40));
    EXPECT_EQ(bytes[30], 0xEE);
}

TEST_F(EncoderFill, PaddingABufferStaysWithinItsCapacity) {
    mxf::BufferImp b(1024);
    ASSERT_TRUE(b.SetSize(492));
    EXPECT_EQ(m_enc.PadBufferToKAG(&b), 1024u);
    EXPECT_EQ(b.GetSize(), 1024u);
    const auto klvs = mxftest::ParseKLVs(b.GetData(), 1024, 492);
    ASSERT_EQ(klvs.size(), 1u);
    EXPECT_EQ(klvs[0].length, 1024u - 492 - 20);

    // The argument is the capacity, not the size. When the padded size exceeds it, PadBufferToKAG
    // returns 0 and leaves the size alone, whereas PadBufferTo asserts on a target one byte past
    // the end.
    mxf::BufferImp small(600);
    ASSERT_TRUE(small.SetSize(492));
    EXPECT_EQ(m_enc.PadBufferToKAG(&small), 0u);  // 1024 would be needed
    EXPECT_EQ(small.GetSize(), 492u);
    qelsim::ExpectAssertion("this should not happen");
    EXPECT_THROW(m_enc.PadBufferTo(&small, 601), qelsim::AssertionFailure);
}

// The free-space check adds the sound, the header work area and the
// pictures; it answers whether 5000 KB stay free.
TEST(NvMxfEncode, EstimateFileSizeLeavesFiveThousandKilobytes) {
    // D-10 at 25 with 4 channels, 1000 frames: 1000 x 61952 + 32768 +
    // 1000 x 250368 bytes = 305032 KB.
    const NvMxfComposition d10 = mxftest::D10Composition(4, 1000);
    mxf::D10Encode sd(&d10);
    // The sum is exactly 305032 KB, so one kilobyte less of free space must turn the answer.
    EXPECT_TRUE(sd.EstimateFileSize(false, 305032 + 5000));
    EXPECT_FALSE(sd.EstimateFileSize(false, 305032 + 4999));
    EXPECT_FALSE(sd.EstimateFileSize(false, 1000));  // less room than the file: no wrap-around

    // Without any channel the AES3 element still takes its whole slot.
    const NvMxfComposition silent = mxftest::D10Composition(0, 1000);
    mxf::D10Encode none(&silent);
    EXPECT_FALSE(none.EstimateFileSize(false, 305032 + 4999));

    // HD 35 Mbit/s at 29.97, GOP 15, two channels, 3000 frames: 3000 x 3584 x
    // 2 + 32768 + 100 x 4375000 + 200 x 528 + 10 x 528 bytes = 448386 KB.
    NvMxfComposition hd = WaveComposition(ER_29_97, false, 2);
    // The terms follow from these values: 3000 frames are 100 seconds of 35000000 / 8 = 4375000
    // bytes, 200 GOPs of 15 and 10 partitions of 300 frames.
    hd.SetDuration(3000);
    hd.SetBitRate(35000000);
    hd.SetGOPLength(15);
    TestEncode enc(&hd, mxftest::DvLayout());
    EXPECT_TRUE(enc.EstimateFileSize(true, 448386 + 5000));
    EXPECT_FALSE(enc.EstimateFileSize(true, 448386 + 4999));
    // The encoder sees this change through its pointer to the composition, so the same call now
    // gives another answer.
    hd.SetGOPLength(0);  // no GOP: counted as intra, never a division by zero
    EXPECT_FALSE(enc.EstimateFileSize(true, 448386 + 5000));
}

}  // namespace

/*
 * Checks the engine's lookups by compression ID: the MXF label of the essence coding, the family
 * and format queries, and the change of an edit rate to a fraction. The label tests carry a
 * 16-byte label through the MXF, AAF and UID forms and compare it as hex text or as a UID. One
 * test forges a compression at run time and then sends its new ID through the same lookup as the
 * fixed IDs.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/ExactEditRate.h"
#include "engine/NLEMXFLabel.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "olk/OlkUID.h"

#include "kovhelpers/coretypes.h"

namespace {

// 06.0E.2B.34.04.01.01.03.04.01.02.02.01.04.03.00: 422P@HL long GOP.
constexpr NLEMXF_SMPTE_UL kHD422{{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x01, 0x02,
                                  0x02, 0x01, 0x04, 0x03, 0x00}};
// The label of kHD422 with its halves swapped: bytes 8 to 15 become the three leading numbers (04
// 01 02 02 gives 0x04010202, then 0x0104 and 0x0300) and bytes 0 to 7 become the trailing array.
constexpr _nuxUID kHD422AAF{
    0x04010202, 0x0104, 0x0300, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x03}};

std::string Bytes(const NLEMXF_SMPTE_UL& label) {
    std::string out;
    for (uint8_t b : label.bytes) {
        // Two hex digits and the terminating zero; a uint8_t never needs a third digit.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        out += hex;
    }
    return out;
}

TEST(MXFLabels, TurnByteOrderIntoAAFOrderAndBack) {
    const AAF_SMPTE_UL aaf = NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(kHD422);
    const _nuxUID id = OlkConvertSMPTEULtoUID(aaf);
    EXPECT_EQ(id, kHD422AAF);
    EXPECT_EQ(Bytes(AAF_SMPTE_UL_to_NLEMXF_SMPTE_UL(OlkConvertUIDtoSMPTEUL(id))), Bytes(kHD422));
}

TEST(MXFLabels, GiveTheEssenceCodingOfACompressionKnownInTheFormat) {
    NLEMXF_SMPTE_UL label{};
    ASSERT_TRUE(vcIDtoMXFessenceCodingLabel(4073, kVideoFormat_1080i, ER_29_97, &label));
    EXPECT_EQ(Bytes(label), Bytes(kHD422));

    // IMX 30 at 525/60: the sixth D-10 label.
    ASSERT_TRUE(vcIDtoMXFessenceCodingLabel(162, kVideoFormat_NTSC, ExactEditRate_t{}, &label));
    EXPECT_EQ(Bytes(label), "060e2b34040101010401020201020106");

    // A copy taken before the refused calls, to show that a failed lookup leaves the caller's
    // label alone. ID 162 was accepted above as NTSC, so its refusal as 1080i shows that the
    // format takes part in the lookup.
    const NLEMXF_SMPTE_UL before = label;
    EXPECT_FALSE(vcIDtoMXFessenceCodingLabel(162, kVideoFormat_1080i, ER_29_97, &label));
    EXPECT_FALSE(vcIDtoMXFessenceCodingLabel(99999, kVideoFormat_1080i, ER_29_97, &label));
    EXPECT_EQ(Bytes(label), Bytes(before));
    EXPECT_FALSE(vcIDtoMXFessenceCodingLabel(4073, kVideoFormat_1080i, ER_29_97, nullptr));
}

TEST(MXFLabels, GiveTheLabelOfADynamicCompression) {
    auto node = codecs::ctnode(
        NUXPtr<INUXComponentFactory>(KOVWrapper::Config::Instance().GetComponentFactory()), 0, 0);
    codecs::ctdict_set(node, "image_width", uint32_t(1920));
    codecs::ctdict_set(node, "image_height", uint32_t(1080));
    codecs::ctdict_set(node, "interlaced", uint8_t(0));
    codecs::ctdict_set(node, "frame_rate", codecs::rational_t{25, 1});
    const uint32_t vcid = KOVWrapper::ForgeEncodeOP("hexr/hq", node.Get());
    // Zero means that no compression was forged; the lookups below need a real ID, so the test
    // stops here.
    ASSERT_NE(vcid, 0u);
    NLEMXF_SMPTE_UL label{};
    ASSERT_TRUE(vcIDtoMXFessenceCodingLabel(vcid, kVideoFormat_1080p, ER_25, &label));
    const _nuxUID aaf = OlkConvertSMPTEULtoUID(NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(label));
    EXPECT_EQ(aaf, KOVWrapper::DynamicCompression(vcid).GetEssenceCodingAAFOrder());
}

TEST(VCInfo, KnowsTheFourDV100Compressions) {
    // 2399 and 2404 lie just outside the range and catch a bound that is off by one.
    for (uint32_t vcid : {2399u, 2400u, 2401u, 2402u, 2403u, 2404u}) {
        const bool dv100 = vcid >= 2400 && vcid <= 2403;
        EXPECT_EQ(vcIsDV100(vcid), dv100) << vcid;
        EXPECT_EQ(VCInfo::Get(vcid, kVideoFormat_720p) != nullptr, dv100) << vcid;
    }
}

TEST(VCInfo, TellsTheLongGopFamilies) {
    struct Case {
        uint32_t vcid;
        bool avc;
        bool xdcamHd;
    };
    // 4305 is one past the last AVC ID listed, so it must belong to neither family.
    for (const Case& c : {Case{4003, false, true}, Case{4073, false, true}, Case{4089, false, true},
                          Case{4301, true, false}, Case{4304, true, false},
                          Case{160, false, false}, Case{2400, false, false},
                          Case{4305, false, false}}) {
        EXPECT_EQ(vcIsAVCLongGOP(c.vcid), c.avc) << c.vcid;
        EXPECT_EQ(vcIsXDCAMHD(c.vcid), c.xdcamHd) << c.vcid;
        EXPECT_FALSE(vcIs10Bit(c.vcid)) << c.vcid;
    }
    const VCInfo* avc = VCInfo::Get(4303, kVideoFormat_1080i);
    ASSERT_NE(avc, nullptr);
    EXPECT_TRUE(avc->IsLongGOP());
    EXPECT_EQ(avc->GetBitRate(), 24999936);
    EXPECT_EQ(avc->GetStoredWidth(), 1440);
}

TEST(EditRates, AreFractionsInLowestTerms) {
    struct Case {
        ExactEditRate_t rate;
        int32_t num, den;
    };
    // A rate is count times ten to the exponent: {250, -1} is 25 and {3, 2} is 300. {5, 12} needs
    // the numerator 5e12, and {5, -12} reduces to 1 over 2e11, so neither fits and both give 0/1,
    // the same answer as a zero rate.
    for (const Case& c : {Case{ER_29_97, 2997, 100}, Case{ER_23_976, 2997, 125}, Case{ER_25, 25, 1},
                          Case{{250, -1}, 25, 1}, Case{{3, 2}, 300, 1}, Case{{0, 0}, 0, 1},
                          // Beyond 32 bits: no rate.
                          Case{{5, 12}, 0, 1}, Case{{5, -12}, 0, 1}, Case{{2000000000, 1}, 0, 1}}) {
        const Rational r = RationalFromExactEditRate(c.rate);
        EXPECT_EQ(r.num, c.num) << c.rate.count << "e" << c.rate.exponent;
        EXPECT_EQ(r.den, c.den) << c.rate.count << "e" << c.rate.exponent;
    }
}

}  // namespace

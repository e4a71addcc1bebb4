/*
 * Checks how a forged compression id maps to a Hexor id and to the codes of an image description.
 * Forge describes an image format, has KOVWrapper turn it and a preset into an id, and the tests
 * hand that id, or the compression behind it, to the functions under test. Parameter rows hold the
 * expected codes per preset; the remaining tests cover ids, pointers and names that have to be
 * refused.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kov/KOVWrapper.h"
#include "qelsim/Assert.h"

#include "ImportExport/QTExport/QTExportUtils.h"
#include "kovhelpers/coretypes.h"

namespace {

// Both forms are 1920 x 1080: interlaced runs at 30000/1001 frames per second, progressive at 25.
// The preset test takes an id of 0 as a failure.
uint32_t Forge(const char* preset, bool interlaced = false) {
    auto node = codecs::ctnode(
        NUXPtr<INUXComponentFactory>(KOVWrapper::Config::Instance().GetComponentFactory()), 0, 0);
    codecs::ctdict_set(node, "image_width", uint32_t(1920));
    codecs::ctdict_set(node, "image_height", uint32_t(1080));
    codecs::ctdict_set(node, "interlaced", uint8_t(interlaced));
    codecs::ctdict_set(node, "frame_rate",
                       interlaced ? codecs::rational_t{30000, 1001} : codecs::rational_t{25, 1});
    return KOVWrapper::ForgeEncodeOP(preset, node.Get());
}

struct HexorCase {
    const char* preset;
    uint32_t hexorId;
    uint16_t familyProfile;
    uint32_t bitDepthCode;
    uint16_t colourSpaceCode;
    uint32_t chromaCode;
};

class HexorCompressions : public testing::TestWithParam<HexorCase> {};

TEST_P(HexorCompressions, GiveTheirIdAndImageDescriptionCodes) {
    const HexorCase& c = GetParam();
    const uint32_t vcid = Forge(c.preset);
    ASSERT_NE(vcid, 0u);
    EXPECT_EQ(HexorCompressionFromDynamic(KOVWrapper::DynamicCompression(vcid)), c.hexorId);
    // No row expects 9 anywhere, so an output left unwritten shows up as a mismatch.
    uint16_t profile = 9, fields = 9, colour = 9;
    uint32_t bits = 9, chroma = 9;
    ASSERT_EQ(GetDynamicCompressionInfo(&vcid, &profile, &fields, &bits, &colour, &chroma), 0);
    EXPECT_EQ(profile, c.familyProfile);
    // Forge was called without the interlaced flag, hence one field; the interlaced id further
    // down has to give 2.
    EXPECT_EQ(fields, 1);
    EXPECT_EQ(bits, c.bitDepthCode);
    EXPECT_EQ(colour, c.colourSpaceCode);
    EXPECT_EQ(chroma, c.chromaCode);
}

// The two m2v presets have 0 for both the Hexor id and the family profile, yet their bit depth,
// colour space and chroma codes are filled in all the same.
INSTANTIATE_TEST_SUITE_P(Presets, HexorCompressions,
                         testing::Values(HexorCase{"hexr/lb", 1235, 1274, 2, 0, 2},
                                         HexorCase{"hexr/sq", 1236, 1273, 2, 0, 2},
                                         HexorCase{"hexr/hq", 1237, 1272, 2, 0, 2},
                                         HexorCase{"hexr/hqx", 1238, 1271, 3, 0, 2},
                                         HexorCase{"hexr/444", 1239, 1270, 3, 1, 1},
                                         HexorCase{"m2v/xdcam/hd422/50", 0, 0, 1, 0, 2},
                                         HexorCase{"m2v/xdcam/ex/35", 0, 0, 1, 0, 0}));

TEST(HexorCompressionFromDynamic, LabelWithoutAHexorIdGivesNoIdAndReports) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    const uint32_t vcid = Forge("hexr/proxy");
    EXPECT_EQ(HexorCompressionFromDynamic(KOVWrapper::DynamicCompression(vcid)), 0u);
    // Taken before the last call of this test, so the count covers the label case alone.
    const auto asserted = qelsim::Assertions();
    ASSERT_EQ(asserted.size(), 1u);
    EXPECT_EQ(asserted[0].condition, "vcIsNerovaHD(res)");
    // An invalid compression is of no family.
    EXPECT_EQ(HexorCompressionFromDynamic(KOVWrapper::DynamicCompression(0x7FFFFFF0)), 0u);
}

// A legacy id and a null id pointer are both refused with 0x80000003, and the outputs are left
// alone: profile is still 7 after the two calls. On success, null outputs are skipped.
TEST(GetDynamicCompressionInfo, RefusesLegacyIdsAndFillsOnlyTheOutputsGiven) {
    const uint32_t legacy = 4076;
    uint16_t profile = 7;
    EXPECT_EQ(GetDynamicCompressionInfo(&legacy, &profile, nullptr, nullptr, nullptr, nullptr),
              int32_t(0x80000003));
    EXPECT_EQ(GetDynamicCompressionInfo(nullptr, &profile, nullptr, nullptr, nullptr, nullptr),
              int32_t(0x80000003));
    EXPECT_EQ(profile, 7);

    const uint32_t interlaced = Forge("hexr/hq", true);
    uint16_t fields = 0;
    EXPECT_EQ(GetDynamicCompressionInfo(&interlaced, nullptr, &fields, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(fields, 2);
}

// The name is compared whole and with its case. A blank at either end, a lower-case letter or a
// mere beginning of a name gives 0, just as an empty name does.
TEST(HexorFamilyProfile, OnlyTheFiveExactNamesHaveAProfile) {
    EXPECT_EQ(HexorFamilyProfile("Hexon HQX"), 1271);
    for (const char* name : {"Hexon LB ", " Hexon LB", "hexon lb", "Hexon", "", "Hexon Proxy"}) {
        EXPECT_EQ(HexorFamilyProfile(name), 0) << '"' << name << '"';
    }
}

}  // namespace

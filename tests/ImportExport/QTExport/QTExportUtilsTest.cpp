#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DIDDescriptor.h"

#include "ImportExport/QTExport/QTExportUtils.h"

namespace {

AttrBoundsBox Box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t den = 1) {
    return {{x, den}, {y, den}, {w, den}, {h, den}};
}

std::string BoxXml(const char* name, const AttrBoundsBox& b) {
    auto r = [](const char* n, AttrRational v) {
        return std::string("<") + n + "><Numerator>" + std::to_string(v.numerator) +
               "</Numerator><Denominator>" + std::to_string(v.denominator) + "</Denominator></" +
               n + ">";
    };
    return std::string("<") + name + ">" + r("positionX", b.positionX) +
           r("positionY", b.positionY) + r("width", b.width) + r("height", b.height) + "</" + name +
           ">";
}

TEST(BoundsXml, FullHDFramingBoxIsWrittenOnOneLine) {
    DCDCIDescriptor picture;
    picture.SetFramingBounds(Box(0, 0, 1920, 1080));
    std::string xml;
    ASSERT_EQ(GetBoundsXmlDescription(&picture, xml), 0);
    const std::string framing =
        "<Framing><positionX><Numerator>0</Numerator><Denominator>1</Denominator></positionX>"
        "<positionY><Numerator>0</Numerator><Denominator>1</Denominator></positionY>"
        "<width><Numerator>1920</Numerator><Denominator>1</Denominator></width>"
        "<height><Numerator>1080</Numerator><Denominator>1</Denominator></height></Framing>";
    EXPECT_EQ(xml.rfind("<Bounds>" + framing, 0), 0u) << xml;
    EXPECT_EQ(xml.find_first_of(" \n\r\t"), std::string::npos);
}

struct BoundsCase {
    const char* name;
    AttrBoundsBox framing, valid, essence, source;
};

class BoundsXmlOfDescriptors : public testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsXmlOfDescriptors, WritesTheFourBoxesInOrder) {
    const BoundsCase& c = GetParam();
    DRGBADescriptor picture;
    picture.SetFramingBounds(c.framing);
    picture.SetBounds(c.valid, c.essence, c.source);
    std::string xml = "old";
    ASSERT_EQ(GetBoundsXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, "<Bounds>" + BoxXml("Framing", c.framing) + BoxXml("Valid", c.valid) +
                       BoxXml("Essence", c.essence) + BoxXml("Source", c.source) + "</Bounds>");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoundsXmlOfDescriptors,
    testing::Values(BoundsCase{"AllEmpty", {}, {}, {}, {}},
                    BoundsCase{"Letterbox", Box(0, 0, 1920, 1080), Box(0, 138, 1920, 804),
                               Box(0, 0, 1920, 1088), Box(0, 0, 1920, 1080)},
                    BoundsCase{"NegativeAndFractional", Box(-8, -2, 7203, 4861, 10),
                               Box(0, 0, 720, 486), Box(-2147483647 - 1, 2147483647, 1, 1, -1),
                               Box(0, 0, 0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

class ThrowingPicture : public DCDCIDescriptor {
public:
    explicit ThrowingPicture(int kind) : m_kind(kind) {}
    void GetBounds(AttrBoundsBox&, AttrBoundsBox&, AttrBoundsBox&) const override {
        if (m_kind == 0) throw int32_t(0x80000123);
        throw std::runtime_error("bad descriptor");
    }

private:
    int m_kind;
};

TEST(BoundsXml, NotAPictureDescriptorIsRefusedAndOutIsUnchanged) {
    DSoundDescriptor sound;
    std::string xml = "kept";
    EXPECT_EQ(GetBoundsXmlDescription(&sound, xml), int32_t(0x80000003));
    EXPECT_EQ(GetBoundsXmlDescription(nullptr, xml), int32_t(0x80000003));
    EXPECT_EQ(GetColorSpaceXmlDescription(&sound, xml), int32_t(0x80000003));
    EXPECT_EQ(GetColorSpaceXmlDescription(nullptr, xml), int32_t(0x80000003));
    EXPECT_EQ(xml, "kept");
}

TEST(BoundsXml, ResultCodeRaisedInsideIsAnsweredOtherFailuresAreUnexpected) {
    std::string xml = "kept";
    ThrowingPicture code(0), other(1);
    EXPECT_EQ(GetBoundsXmlDescription(&code, xml), int32_t(0x80000123));
    EXPECT_EQ(GetBoundsXmlDescription(&other, xml), int32_t(0x8000FFFF));
    EXPECT_EQ(xml, "kept");
}

constexpr _nuxUID kPrimaries709 = NUXUIDFromString("04010101-0302-0000-060E-2B340401010D");
constexpr _nuxUID kTransfer709 = NUXUIDFromString("04010101-0102-0000-060E-2B340401010D");

std::string ColorXml(const std::string& primaries, const std::string& transfer, int bits, int black,
                     int white) {
    return "<ColorSpace><ColorPrimaries>" + primaries +
           "</ColorPrimaries><TransferCharacteristic>" + transfer +
           "</TransferCharacteristic><ReferenceLevels><BitsPerComponent>" + std::to_string(bits) +
           "</BitsPerComponent><Black>" + std::to_string(black) + "</Black><White>" +
           std::to_string(white) + "</White></ReferenceLevels></ColorSpace>";
}

TEST(ColorSpaceXml, CdciLevelsAreUsedUnlessIgnoredOrWhiteIsZero) {
    DCDCIDescriptor picture;
    picture.SetComponentFormat(2);  // 10 bits
    picture.SetColorPrimaries(kPrimaries709);
    picture.SetTransferCharacteristic(kTransfer709);
    picture.SetReferenceLevels(64, 940);
    const std::string p = NUXUIDToString(kPrimaries709), t = NUXUIDToString(kTransfer709);
    std::string xml;
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, 64, 940));

    picture.SetIgnoreReferenceLevels(true);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, -1, -1));

    picture.SetIgnoreReferenceLevels(false);
    picture.SetReferenceLevels(16, 0);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, -1, -1));
}

TEST(ColorSpaceXml, RgbaRefsWhenPresentAndMissingLabelsAreEmpty) {
    DRGBADescriptor picture;
    picture.SetComponentFormat(1);  // 8 bits
    std::string xml;
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml("", "", 8, -1, -1));

    picture.SetComponentRefs(16, 235);
    picture.SetTransferCharacteristic(kTransfer709);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml("", NUXUIDToString(kTransfer709), 8, 16, 235));
}

TEST(BitDepthFromComponentFlags, MapsEveryKnownWordAndNothingElse) {
    struct Row {
        std::vector<uint32_t> words;
        int32_t bits;
    };
    const std::vector<Row> table = {
        {{0}, 0},
        {{1, 2048}, 8},
        {{2, 64, 1024, 16384, 32768, 65536}, 10},
        {{4, 8, 16, 4096, 8192, 131072, 262144}, 16},
        {{32}, 32},
        {{49152, 3, 128, 256, 512, 524288, 0xFFFFFFFFu}, 0},
    };
    for (const Row& row : table) {
        for (uint32_t word : row.words) {
            EXPECT_EQ(BitDepthFromComponentFlags(word), row.bits) << "flags " << word;
        }
    }
}

}  // namespace

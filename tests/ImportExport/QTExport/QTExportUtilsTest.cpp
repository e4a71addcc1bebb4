/*
 * Checks the XML text that the export writes for a picture descriptor's bounds and colour space,
 * and the table that turns component flags into a bit depth. Small helpers rebuild the expected
 * XML from plain numbers, so most cases compare the whole string. The first tests fill a single
 * descriptor by hand and read it straight back. The later ones put descriptors into a built
 * sequence, get them back from the mob, and check that the XML and vitals queries see the same
 * object. Refused and failing calls start from a known string to show that the output is left
 * alone.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DIDDescriptor.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Engine.h"

#include "ImportExport/QTExport/QTExportUtils.h"
#include "support/SequenceBuilder.h"

namespace {

// A descriptor of one kind, owned by the test.
template <class Descriptor>
qelsim::Owned<Descriptor> Make() {
    return qelsim::Owned<Descriptor>(Descriptor::New(ER_25, 1));
}

// One denominator serves all four numbers: Box(-8, -2, 7203, 4861, 10) has its x at -8/10 and a
// width of 7203/10.
AttrBoundsBox Box(int32_t x, int32_t y, int32_t w, int32_t h, int32_t den = 1) {
    return {{x, den}, {y, den}, {w, den}, {h, den}};
}

// Builds the expected text for one box. The order positionX, positionY, width, height is part of
// the format, and the numbers go in as stored: -8 over 10 stays so and is not reduced to -4 over
// 5.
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

// The expected text is spelled out here instead of coming from BoxXml, so a mistake made both in
// that helper and in the writer still shows up.
TEST(BoundsXml, FullHDFramingBoxIsWrittenOnOneLine) {
    const auto owned = Make<DCDCIDescriptor>();
    DCDCIDescriptor& picture = *owned;
    picture.SetFramingBounds(Box(0, 0, 1920, 1080));
    std::string xml;
    ASSERT_EQ(GetBoundsXmlDescription(&picture, xml), 0);
    const std::string framing =
        "<Framing><positionX><Numerator>0</Numerator><Denominator>1</Denominator></positionX>"
        "<positionY><Numerator>0</Numerator><Denominator>1</Denominator></positionY>"
        "<width><Numerator>1920</Numerator><Denominator>1</Denominator></width>"
        "<height><Numerator>1080</Numerator><Denominator>1</Denominator></height></Framing>";
    // Searching backwards from position 0 can match at the start only, so a result of 0 means that
    // the text begins with this prefix. The other three boxes follow it and are not compared here.
    EXPECT_EQ(xml.rfind("<Bounds>" + framing, 0), 0u) << xml;
    EXPECT_EQ(xml.find_first_of(" \n\r\t"), std::string::npos);
}

// The name becomes the suffix of the generated test name, so it must be unique and made of
// letters, digits or underscores.
struct BoundsCase {
    const char* name;
    AttrBoundsBox framing, valid, essence, source;
};

class BoundsXmlOfDescriptors : public testing::TestWithParam<BoundsCase> {};

TEST_P(BoundsXmlOfDescriptors, WritesTheFourBoxesInOrder) {
    const BoundsCase& c = GetParam();
    const auto owned = Make<DRGBADescriptor>();
    DRGBADescriptor& picture = *owned;
    picture.SetFramingBounds(c.framing);
    // Framing has a setter of its own, while the other three boxes are set together in the order
    // valid, essence, source, which is also their order in the XML.
    picture.SetBounds(c.valid, c.essence, c.source);
    // Starting from a filled string shows that a successful call replaces the content and does not
    // append to it.
    std::string xml = "old";
    ASSERT_EQ(GetBoundsXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, "<Bounds>" + BoxXml("Framing", c.framing) + BoxXml("Valid", c.valid) +
                       BoxXml("Essence", c.essence) + BoxXml("Source", c.source) + "</Bounds>");
}

// The last case holds the extremes. The smallest int32_t is written as -2147483647 - 1 because
// 2147483648 does not fit an int literal. Denominators of -1 and 0 must come out as they are, so
// the writer may neither divide nor normalise.
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoundsXmlOfDescriptors,
    testing::Values(BoundsCase{"AllEmpty", {}, {}, {}, {}},
                    BoundsCase{"Letterbox", Box(0, 0, 1920, 1080), Box(0, 138, 1920, 804),
                               Box(0, 0, 1920, 1088), Box(0, 0, 1920, 1080)},
                    BoundsCase{"NegativeAndFractional", Box(-8, -2, 7203, 4861, 10),
                               Box(0, 0, 720, 486), Box(-2147483647 - 1, 2147483647, 1, 1, -1),
                               Box(0, 0, 0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Being a real picture descriptor, it gets past the check that refuses sound, and the failure then
// comes from GetBounds in the middle of the work. Kind 0 throws an int32_t result code, any other
// kind a standard exception.
class ThrowingPicture : public DCDCIDescriptor {
public:
    explicit ThrowingPicture(int kind) : m_kind(kind) {}
    void GetBounds(AttrBoundsBox&, AttrBoundsBox&, AttrBoundsBox&) const override {
        // The cast fixes the type of the thrown object. The bare literal is unsigned, and a
        // handler for int32_t would not catch it, since catch clauses do not convert between
        // integer types.
        if (m_kind == 0) throw int32_t(0x80000123);
        throw std::runtime_error("bad descriptor");
    }

private:
    int m_kind;
};

// The code is given as a literal here, while the sound and data test further down uses
// kQTUtilsNotApplicable for the same refusal, so changing the constant's value breaks one of the
// two.
TEST(BoundsXml, NotAPictureDescriptorIsRefusedAndOutIsUnchanged) {
    const auto owned = Make<PCMAudioDescriptor>();
    DSoundDescriptor& sound = *owned;
    std::string xml = "kept";
    EXPECT_EQ(GetBoundsXmlDescription(&sound, xml), int32_t(0x80000003));
    EXPECT_EQ(GetBoundsXmlDescription(nullptr, xml), int32_t(0x80000003));
    EXPECT_EQ(GetColorSpaceXmlDescription(&sound, xml), int32_t(0x80000003));
    EXPECT_EQ(GetColorSpaceXmlDescription(nullptr, xml), int32_t(0x80000003));
    EXPECT_EQ(xml, "kept");
}

// A thrown int32_t comes back unchanged as the return value, and the standard exception becomes
// 0x8000FFFF. In neither case does part of the XML reach the caller's string.
TEST(BoundsXml, ResultCodeRaisedInsideIsAnsweredOtherFailuresAreUnexpected) {
    std::string xml = "kept";
    ThrowingPicture code(0), other(1);
    EXPECT_EQ(GetBoundsXmlDescription(&code, xml), int32_t(0x80000123));
    EXPECT_EQ(GetBoundsXmlDescription(&other, xml), int32_t(0x8000FFFF));
    EXPECT_EQ(xml, "kept");
}

// The two labels differ in one place only, 0302 against 0102, so swapping the two elements still
// makes the comparison fail.
constexpr _nuxUID kPrimaries709 = NUXUIDFromString("04010101-0302-0000-060E-2B340401010D");
constexpr _nuxUID kTransfer709 = NUXUIDFromString("04010101-0102-0000-060E-2B340401010D");

// An empty label still gives its element, with nothing inside, and -1 for black and white is how
// missing levels are written.
std::string ColorXml(const std::string& primaries, const std::string& transfer, int bits, int black,
                     int white) {
    return "<ColorSpace><ColorPrimaries>" + primaries +
           "</ColorPrimaries><TransferCharacteristic>" + transfer +
           "</TransferCharacteristic><ReferenceLevels><BitsPerComponent>" + std::to_string(bits) +
           "</BitsPerComponent><Black>" + std::to_string(black) + "</Black><White>" +
           std::to_string(white) + "</White></ReferenceLevels></ColorSpace>";
}

TEST(ColorSpaceXml, CdciLevelsAreUsedUnlessIgnoredOrWhiteIsZero) {
    const auto owned = Make<DCDCIDescriptor>();
    DCDCIDescriptor& picture = *owned;
    picture.SetComponentFormat(2);  // 10 bits
    picture.SetColorPrimaries(kPrimaries709);
    picture.SetTransferCharacteristic(kTransfer709);
    picture.SetReferenceLevels(64, 940);
    const std::string p = NUXUIDToString(kPrimaries709), t = NUXUIDToString(kTransfer709);
    std::string xml;
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, 64, 940));

    // The levels 64 and 940 are still stored, so the -1 pair can come only from the flag.
    picture.SetIgnoreReferenceLevels(true);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, -1, -1));

    // The flag is cleared first, which leaves the white level of 0 as the only reason for the -1
    // pair. The black level of 16 is dropped with it: the levels are used as a pair or not at all.
    picture.SetIgnoreReferenceLevels(false);
    picture.SetReferenceLevels(16, 0);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml(p, t, 10, -1, -1));
}

TEST(ColorSpaceXml, RgbaRefsWhenPresentAndMissingLabelsAreEmpty) {
    const auto owned = Make<DRGBADescriptor>();
    DRGBADescriptor& picture = *owned;
    picture.SetComponentFormat(1);  // 8 bits
    std::string xml;
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml("", "", 8, -1, -1));

    // Primaries stay unset while the transfer label is given, which shows that each label is
    // handled by itself.
    picture.SetComponentRefs(16, 235);
    picture.SetTransferCharacteristic(kTransfer709);
    ASSERT_EQ(GetColorSpaceXmlDescription(&picture, xml), 0);
    EXPECT_EQ(xml, ColorXml("", NUXUIDToString(kTransfer709), 8, 16, 235));
}

// The word is matched as a whole and not as a bit mask: 3 is 1 + 2 and 49152 is 16384 + 32768, yet
// both give 0 although their parts are known words.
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

// A file mob's descriptor is the one object that the sequence queries hand
// out, the XML routines read and the vitals queries answer from.
struct FileMobPicture {
    const char* name;
    bool cdci;
    uint32_t componentFormat;
    int32_t black, white;  // CDCI levels or RGBA refs
    // Must agree with componentFormat by the table above: 2 gives 10 bits and 1 gives 8.
    int bits;
};

class FileMobDescriptor : public testing::TestWithParam<FileMobPicture> {};

TEST_P(FileMobDescriptor, IsReadAsItIsByTheXmlAndTheVitalsQueries) {
    const FileMobPicture& c = GetParam();
    // Levels have a different setter in each class, so they are set on the concrete type.
    // Everything after that goes through the common base.
    DIDDescriptor* picture = nullptr;
    if (c.cdci) {
        DCDCIDescriptor* cdci = DCDCIDescriptor::New(ER_25, 40);
        cdci->SetReferenceLevels(c.black, c.white);
        picture = cdci;
    } else {
        DRGBADescriptor* rgba = DRGBADescriptor::New(ER_25, 40);
        rgba->SetComponentRefs(c.black, c.white);
        picture = rgba;
    }
    videoVitals_t vitals;
    vitals.width = 1920;
    vitals.fieldHeight = 540;
    vitals.fieldCount = 2;
    vitals.compressionId = 1235;
    vitals.videoFormat = kVideoFormat_1080i;
    picture->SetVideoVitals(vitals);
    picture->SetComponentFormat(c.componentFormat);
    picture->SetColorPrimaries(kPrimaries709);
    picture->SetTransferCharacteristic(kTransfer709);
    const AttrBoundsBox framing = Box(0, 0, 1920, 1080), valid = Box(0, 8, 1920, 1072),
                        essence = Box(0, 0, 1920, 1088), source = Box(0, 0, 1920, 1080);
    picture->SetFramingBounds(framing);
    picture->SetBounds(valid, essence, source);

    qeltest::SequenceBuilder builder(ER_25);
    // The descriptor is passed as a plain pointer with no Owned handle, so this test does not
    // release it itself.
    AComposition* media = builder.Media(picture);
    // The clip comes after filler of 5, so a search starting at 0 has to get past a gap before it
    // meets the descriptor.
    builder.Video(1).Filler(5).Clip(media, 10, 20);
    const qeltest::Sequence sequence = builder.Build();

    AMediaDesc* found = FindBestMediaDesc(sequence, 0, sequence->GetLength(), 2, false);
    // Compares addresses, not contents: the query must hand out the very object that was
    // configured above, not a copy of it.
    ASSERT_EQ(found, picture);
    ASSERT_EQ(qeltest::SequenceBuilder::MediaOf(media), found);
    EXPECT_EQ(found->GetKind(), kTrackKindVideo);

    std::string xml;
    ASSERT_EQ(GetBoundsXmlDescription(found, xml), 0);
    EXPECT_EQ(xml, "<Bounds>" + BoxXml("Framing", framing) + BoxXml("Valid", valid) +
                       BoxXml("Essence", essence) + BoxXml("Source", source) + "</Bounds>");
    ASSERT_EQ(GetColorSpaceXmlDescription(found, xml), 0);
    EXPECT_EQ(xml, ColorXml(NUXUIDToString(kPrimaries709), NUXUIDToString(kTransfer709), c.bits,
                            c.black, c.white));

    const auto* video = dynamic_cast<const VideoMediaDesc*>(found);
    ASSERT_NE(video, nullptr);
    videoVitals_t asked;
    ASSERT_TRUE(FindVideoVitals(sequence, 0, &asked, nullptr));
    // The vitals are asked for in two ways, from the descriptor itself and through the sequence,
    // and both must give what was stored.
    for (const videoVitals_t& v : {video->GetVideoVitals(), asked}) {
        EXPECT_EQ(v.width, 1920);
        EXPECT_EQ(v.fieldHeight, 540);
        EXPECT_EQ(v.fieldCount, 2);
        EXPECT_EQ(v.compressionId, 1235u);
        EXPECT_EQ(v.videoFormat, kVideoFormat_1080i);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileMobDescriptor,
                         testing::Values(FileMobPicture{"Cdci10Bit", true, 2, 64, 940, 10},
                                         FileMobPicture{"Rgba8Bit", false, 1, 16, 235, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound and data media are file mob descriptors too, told apart from pictures
// (and from each other) by their classes; the XML routines refuse them.
TEST(FileMobDescriptor, SoundAndDataKindsAreToldApartAndHaveNoPictureXml) {
    struct Row {
        const char* name;
        AMediaDesc* desc;
        int16_t kind;
        bool littleEndian;
        int64_t dataOffset;  // of the first of the AIFC, WAVE and PCM views
    };
    // Byte order is set on the PCM descriptor only. The WAVE row expects little endian and the
    // AIFC row big endian without any call, so those two come from the classes themselves.
    PCMAudioDescriptor* pcm = PCMAudioDescriptor::New(ER_25, 40);
    pcm->SetLittleEndian(false);
    WAVEDescriptor* wave = WAVEDescriptor::New(ER_25, 40);
    wave->SetDataOffset(44);
    AIFCDescriptor* aifc = AIFCDescriptor::New(ER_25, 40);
    aifc->SetDataOffset(54);
    const Row rows[] = {
        {"PCM", pcm, kTrackKindAudio, false, 0},
        {"WAVE", wave, kTrackKindAudio, true, 44},
        {"AIFC", aifc, kTrackKindAudio, false, 54},
        {"data", DDataDescriptor::New(ER_25, 40), kTrackKindData, false, 0},
    };
    qeltest::SequenceBuilder builder(ER_25);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AComposition* media = builder.Media(row.desc, row.kind == kTrackKindAudio ? 2 : 1);
        AMediaDesc* desc = qeltest::SequenceBuilder::MediaOf(media);
        ASSERT_EQ(desc, row.desc);
        EXPECT_EQ(desc->GetKind(), row.kind);
        EXPECT_EQ(dynamic_cast<VideoMediaDesc*>(desc), nullptr);
        // Set anew for each row, so a write made for one kind cannot be hidden by the row before
        // it.
        std::string xml = "kept";
        EXPECT_EQ(GetBoundsXmlDescription(desc, xml), kQTUtilsNotApplicable);
        EXPECT_EQ(GetColorSpaceXmlDescription(desc, xml), kQTUtilsNotApplicable);
        EXPECT_EQ(xml, "kept");

        const auto* sound = dynamic_cast<const AudioMediaDesc*>(desc);
        EXPECT_EQ(sound != nullptr, row.kind == kTrackKindAudio);
        // The data row ends here, so its byte order and offset columns are not compared.
        if (sound == nullptr) continue;
        EXPECT_EQ(sound->IsLittleEndian(0), row.littleEndian);
        int64_t offset = 0;
        // The first class that matches decides the offset. It stays 0 when none does, which is
        // also the value expected for PCM.
        if (auto* a = dynamic_cast<const AIFCDescriptor*>(desc)) {
            offset = a->GetDataOffset();
        } else if (auto* w = dynamic_cast<const WAVEDescriptor*>(desc)) {
            offset = w->GetDataOffset();
        } else if (auto* p = dynamic_cast<const PCMAudioDescriptor*>(desc)) {
            offset = p->GetDataOffset();
        }
        EXPECT_EQ(offset, row.dataOffset);
    }
}

}  // namespace

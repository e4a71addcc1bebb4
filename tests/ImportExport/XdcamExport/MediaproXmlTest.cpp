/*
 * Mounts fake XDCAM volumes, puts a MEDIAPRO.XML of chosen content on them and checks what the
 * reader makes of it. ReadMaterialInfo turns the first material into format, vcid, bit depth and
 * project type, while LoadMediaproXml gives the parsed contents that hold the material count. Two
 * tables drive most of the checks: one of readable materials, which must raise no dialog, and one
 * of broken or refused files, where both calls must fail, each with its own dialog and a reason on
 * the console. The plain tests cover the cases between: no material, missing attributes, changed
 * files, values at the bounds and paths that cannot be opened.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/FileLocator.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"

#include "ImportExport/XdcamExport/MediaproXml.h"
#include "XdcamVolumes.h"

namespace {

using namespace xdcamtest;
using NvGenericXDCAM_MXF::VideoFormat;

constexpr VideoFormat kIMX50 = NvGenericXDCAM_MXF::ksVideoFormat_IMX50;
constexpr VideoFormat kIMX40 = NvGenericXDCAM_MXF::ksVideoFormat_IMX40;
constexpr VideoFormat kIMX30 = NvGenericXDCAM_MXF::ksVideoFormat_IMX30;
constexpr VideoFormat kDV25 = NvGenericXDCAM_MXF::ksVideoFormat_DV25;
// Also the answer for a video type that names no IMX or DV25 format, so the table expects it for
// "AVC-I100" and for "imx50" in the wrong case.
constexpr VideoFormat kLongGOP = NvGenericXDCAM_MXF::ksVideoFormat_LongGOP;

const std::u16string kRoot = u"E:\\";

// --- What the first material says -------------------------------------------

struct MaterialCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    Material material;
    VideoFormat format;
    // 0 in every long-GOP row; only the IMX and DV25 formats carry one.
    uint32_t vcid;
    uint32_t bitDepth;
    // -1 means the material was read but its rate and video type give no project type. That
    // differs from 0, which is what a failed read leaves behind.
    int32_t projectType;
};

// Interlaced rates depend on the video type: "50i" gives 6 for IMX40 but 11 for MPEG2HD35, and -1
// for AVC-I100, which counts as neither SD nor HD. Progressive rates do not, so "25p" gives 16
// even for AVC-I100. The two Hd25 rows differ by one final "L", which changes the answer from 12
// to -1.
const MaterialCase kMaterialCases[] = {
    {"Imx50Ntsc24Bit", {"IMX50", "LPCM24", "59.94i"}, kIMX50, 160, 24, 3},
    {"Imx40Pal", {"IMX40", "LPCM16", "50i"}, kIMX40, 161, 16, 6},
    {"Imx30Ntsc", {"IMX30", "LPCM16", "59.94i"}, kIMX30, 162, 16, 3},
    {"Dv411", {"DV25DATA_411", "LPCM16", "59.94i"}, kDV25, 140, 16, 3},
    {"Dv420", {"DV25DATA_420", "LPCM16", "50i"}, kDV25, 141, 16, 6},
    {"Hd17At50iIs1080i50", {"MPEG2HD17.5_1440_1080_MP@HL", "LPCM16", "50i"}, kLongGOP, 0, 16, 11},
    {"Hd25ShortNameIsHd", {"MPEG2HD25CBR_1440_1080_MP@H", "LPCM16", "59.94i"}, kLongGOP, 0, 16, 12},
    {"Hd25WithFurtherLIsNotHd",
     {"MPEG2HD25CBR_1440_1080_MP@HL", "LPCM16", "59.94i"},
     kLongGOP,
     0,
     16,
     -1},
    {"Hd35", {"MPEG2HD35_1440_1080_MP@HL", "LPCM24", "50i"}, kLongGOP, 0, 24, 11},
    {"Hd50At23_98p", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "23.98p"}, kLongGOP, 0, 24, 9},
    {"Fps23_98", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "23.98"}, kLongGOP, 0, 24, 9},
    {"Fps25p", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "25p"}, kLongGOP, 0, 24, 16},
    {"Fps29_97", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "29.97"}, kLongGOP, 0, 24, 22},
    {"Fps29_97p", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "29.97p"}, kLongGOP, 0, 24, 22},
    {"Fps50p", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "50p"}, kLongGOP, 0, 24, 23},
    {"Fps59_94p", {"MPEG2HD50CBR_1920_1080_422P@HL", "LPCM24", "59.94p"}, kLongGOP, 0, 24, 8},
    {"ProgressiveRateWithAnyVideoType", {"AVC-I100", "LPCM24", "25p"}, kLongGOP, 0, 24, 16},
    {"InterlacedRateNeedsSdOrHd", {"AVC-I100", "LPCM24", "50i"}, kLongGOP, 0, 24, -1},
    {"UnknownFps", {"IMX50", "LPCM16", "60i"}, kIMX50, 160, 16, -1},
    {"ComparisonsAreCaseSensitive", {"imx50", "lpcm24", "50I"}, kLongGOP, 0, 16, -1},
    {"NoPaddingAllowed", {" IMX50", "LPCM24 ", "50i"}, kLongGOP, 0, 16, -1},
};

// TEST_P needs a fixture with a parameter, so each table has its own class on top of XdcamVolumes,
// and the plain tests use XdcamVolumes directly.
class MediaproMaterial : public XdcamVolumes, public testing::WithParamInterface<MaterialCase> {};

TEST_P(MediaproMaterial, FirstMaterialGivesFormatVcidBitDepthAndProjectType) {
    const auto& c = GetParam();
    // The second material differs in everything: only the first counts.
    MountDisc('E', 1, {c.material, {"IMX30", "LPCM24", "25p"}});
    XdcamMaterialInfo info;
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.xdcamFormat, c.format);
    EXPECT_EQ(info.vcid, c.vcid);
    EXPECT_EQ(info.audioBitDepth, c.bitDepth);
    EXPECT_EQ(info.projectType, c.projectType);
    EXPECT_EQ(info.videoType, c.material.videoType);
    // Holds for the -1 rows too: an unknown rate or video type is an answer, not a read error.
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MediaproMaterial, testing::ValuesIn(kMaterialCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing attribute gives the same results as an unrecognised value: the read succeeds and falls
// back to long GOP, 16 bits and -1.
TEST_F(XdcamVolumes, MaterialWithoutAttributesIsLongGopAt16BitsOfUnknownRate) {
    const std::string xml = "<MediaProfile><Contents><Material/></Contents></MediaProfile>";
    Mount('E', 1, &xml);
    XdcamMaterialInfo info;
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.xdcamFormat, kLongGOP);
    EXPECT_EQ(info.vcid, 0u);
    EXPECT_EQ(info.audioBitDepth, 16u);
    EXPECT_EQ(info.projectType, -1);
}

// Well-formed XML without a material is no read error. ReadMaterialInfo answers false as it does
// for a broken file, but no dialog appears and LoadMediaproXml still gives contents, with a count
// of 0.
TEST_F(XdcamVolumes, CatalogueWithoutMaterialAnswersFalseWithoutDialog) {
    const std::string xml = MediaproXml({});
    Mount('E', 1, &xml);
    XdcamMaterialInfo info;
    EXPECT_FALSE(ReadMaterialInfo(kRoot, info));
    // 0 and not -1: without a material no project type is worked out.
    EXPECT_EQ(info.projectType, 0);
    EXPECT_EQ(info.vcid, 0u);
    EXPECT_TRUE(qelsim::Dialogs().empty());
    auto contents = LoadMediaproXml(kRoot);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->materialCount, 0u);
}

TEST_F(XdcamVolumes, MaterialsAreCountedAtAnyDepth) {
    const std::string xml =
        "<MediaProfile><Material videoType=\"IMX40\"/><Contents><Material/>"
        "<Group><Material/></Group></Contents><Materials/></MediaProfile>";
    Mount('E', 1, &xml);
    auto contents = LoadMediaproXml(kRoot);
    ASSERT_TRUE(contents);
    // The three are the child of the root, the one in Contents and the one in Group. "Materials"
    // is another element name and does not count.
    EXPECT_EQ(contents->materialCount, 3u);
    // First in document order, although this material lies outside Contents.
    EXPECT_EQ(contents->videoType, "IMX40");
}

TEST_F(XdcamVolumes, EveryReadSeesTheFileAsItIsNow) {
    MountDisc('E', 1, {{"IMX50", "LPCM16", "59.94i"}});
    XdcamMaterialInfo info;
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.vcid, 160u);
    // Replaces the file in place without mounting again, so a result remembered per root or per
    // volume would still give 160 below.
    WriteFile(Root('E') + "/MEDIAPRO.XML", MediaproXml({{"IMX30", "LPCM24", "50i"}}));
    // Reuses the filled info on purpose: values of the first read must be overwritten.
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.vcid, 162u);
    EXPECT_EQ(info.projectType, 6);
}

TEST_F(XdcamVolumes, TrailingBytesAfterTheLastTagAreDroppedForTheInMemoryParse) {
    std::string xml = MediaproXml({{"IMX50", "LPCM24", "50i"}});
    xml.pop_back();  // no final line feed: the junk follows the last ">"
    // The junk holds no ">", so cutting after the last one leaves a whole document. In the table,
    // JunkBeforeTheLastTag ends its junk with ">", which keeps the junk in the parsed text and
    // makes the read fail.
    xml += " trailing junk";
    Mount('E', 1, &xml);
    XdcamMaterialInfo info;
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.vcid, 160u);
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

TEST_F(XdcamVolumes, HugeAttributeValueIsJustAnUnknownVideoType) {
    // 1,048,576 characters, well below the 8,388,608 bytes allowed for the file, so the value
    // itself is not refused.
    const std::string videoType(1 << 20, 'X');
    MountDisc('E', 1, {{videoType, "LPCM24", "50i"}});
    XdcamMaterialInfo info;
    ASSERT_TRUE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.xdcamFormat, kLongGOP);
    EXPECT_EQ(info.videoType.size(), videoType.size());
    EXPECT_EQ(info.projectType, -1);
}

// --- Files that cannot be read -----------------------------------------------

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Each of l1 to l9 holds ten references to the entity before it, so expanding &l9; would give 10^9
// copies of "ha", about 2 GB from a file of under a kilobyte. The row expects the refusal of the
// document type, which must come before any expansion.
std::string BillionLaughs() {
    std::string dtd = "<!DOCTYPE MediaProfile [\n<!ENTITY l0 \"ha\">\n";
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"" +
               Repeat("&l" + std::to_string(i - 1) + ";", 10) + "\">\n";
    }
    return dtd + "]>\n<MediaProfile><Material videoType=\"&l9;\"/></MediaProfile>\n";
}

struct UnreadableCase {
    const char* name;
    // A string and not a char pointer because a row may hold zero bytes: BinaryJunk passes its
    // length of 17, without which the text would end at the first zero.
    std::string bytes;
    const char* reason;  // part of the console line
};

// Must stay above kUnreadableCases: both are built at run time in the order of definition, and the
// rows join this string into their bytes. The expected reason is the declaration itself, so the
// path need not exist.
const std::string kOutsideFile = "/etc/hostname";
constexpr const char* kDoctypeRefused = "has a document type declaration";

// One element of `count` attributes beside the material's own three.
std::string ManyAttributes(size_t count) {
    std::string xml = "<MediaProfile><Material videoType=\"IMX50\" audioType=\"LPCM24\" fps=\"50i\"";
    // Starts at 3 because the material already has three attributes: a count of 256 adds a3 to
    // a255. The number keeps the names distinct, since a repeated attribute would be malformed XML
    // and fail for another reason.
    for (size_t i = 3; i < count; ++i) xml += " a" + std::to_string(i) + "=\"\"";
    return xml + "/></MediaProfile>\n";
}

// A material `depth` elements deep, the root counting as one.
std::string NestedMaterial(size_t depth) {
    // A depth of 64 gives 63 <a> elements around the material. The depth must be at least 1, as
    // depth - 1 is unsigned and would wrap at 0.
    return Repeat("<a>", depth - 1) + "<Material videoType=\"IMX40\"/>" + Repeat("</a>", depth - 1) +
           "\n";
}

// Rows for a bound exceed it by one, and CatalogueAtTheBoundsIsRead covers the last accepted
// value. The rows with 200000 attributes or levels take only a few megabytes, so they stay below
// the size bound and fail for the reason they name.
const UnreadableCase kUnreadableCases[] = {
    {"Empty", "", "empty"},
    {"UnclosedElement", "<MediaProfile><Contents><Material videoType=\"IMX50\">", "line 1"},
    {"TwoRoots", "<MediaProfile/><MediaProfile/>\n", "line 1"},
    {"NotXml", "IMX50 LPCM24 50i\n", "line 1"},
    {"BinaryJunk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR>", 17), "line"},
    {"JunkBeforeTheLastTag", MediaproXml({{"IMX50", "LPCM16", "50i"}}) + "junk>", "line"},
    {"UndefinedEntity", "<MediaProfile><Material videoType=\"&nope;\"/></MediaProfile>\n",
     "line 1"},
    {"InternalEntityExpansion", BillionLaughs(), kDoctypeRefused},
    {"ExternalGeneralEntity",
     "<!DOCTYPE MediaProfile [<!ENTITY x SYSTEM \"" + kOutsideFile +
         "\">]>\n<MediaProfile><Contents>&x;</Contents></MediaProfile>\n",
     kDoctypeRefused},
    {"ExternalParameterEntity",
     "<!DOCTYPE MediaProfile [<!ENTITY % p SYSTEM \"" + kOutsideFile +
         "\"> %p;]>\n<MediaProfile/>\n",
     kDoctypeRefused},
    // Defaults of a DTD would be given to every element the file holds.
    {"AttributeDefaults",
     "<!DOCTYPE MediaProfile [<!ATTLIST Material videoType CDATA \"IMX50\" " +
         Repeat("x", 1000) + " CDATA \"" + Repeat("y", 1000) + "\">]>\n<MediaProfile>" +
         Repeat("<Material/>", 1000) + "</MediaProfile>\n",
     kDoctypeRefused},
    {"ExternalDtd",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE MediaProfile SYSTEM \"" + kOutsideFile +
         "\">\n<MediaProfile><Material videoType=\"IMX50\"/></MediaProfile>\n",
     kDoctypeRefused},
    {"BareDoctype",
     "<?xml version=\"1.0\"?>\n<!-- a deck -->\n<!DOCTYPE MediaProfile>\n"
     "<MediaProfile><Material/></MediaProfile>\n",
     kDoctypeRefused},
    {"BareDoctypeBeforeTrailingJunk",
     "<!DOCTYPE MediaProfile>\n<MediaProfile><Material/></MediaProfile> junk", kDoctypeRefused},
    {"TooManyAttributes", ManyAttributes(kMaxMediaproXmlAttributes + 1),
     "an element with more than 256 attributes"},
    {"HundredsOfThousandsOfAttributes", ManyAttributes(200000),
     "an element with more than 256 attributes"},
    {"NestedTooDeep", NestedMaterial(kMaxMediaproXmlDepth + 1),
     "elements nested deeper than 64"},
    {"NestedFarTooDeep", NestedMaterial(200000), "elements nested deeper than 64"},
    {"TooLarge",
     "<MediaProfile>" + std::string(size_t(kMaxMediaproXmlBytes), ' ') +
         "<Material videoType=\"IMX50\"/></MediaProfile>\n",
     "larger than 8388608 bytes"},
};

class MediaproUnreadable : public XdcamVolumes,
                           public testing::WithParamInterface<UnreadableCase> {};

TEST_P(MediaproUnreadable, ShowsTheDialogPrintsTheReasonAndAnswersFalse) {
    const auto& c = GetParam();
    Mount('E', 1, &c.bytes);
    // Two answers, because ReadMaterialInfo and LoadMediaproXml each read the file anew and each
    // show the dialog.
    AnswerReadErrorDialogs(2);
    XdcamMaterialInfo info;
    EXPECT_FALSE(ReadMaterialInfo(kRoot, info));
    EXPECT_EQ(info.vcid, 0u);
    EXPECT_EQ(info.projectType, 0);
    EXPECT_FALSE(LoadMediaproXml(kRoot));
    ExpectReadErrorDialogs(2);
    const std::string console = qelsim::ConsoleText();
    EXPECT_NE(console.find("Error reading MEDIAPRO.XML (E:\\): "), std::string::npos) << console;
    // Searched for as a part of the text, so a row can give just "line" where the exact position
    // does not matter.
    EXPECT_NE(console.find(c.reason), std::string::npos) << console;
}

INSTANTIATE_TEST_SUITE_P(Table, MediaproUnreadable, testing::ValuesIn(kUnreadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdcamVolumes, CatalogueAtTheBoundsIsRead) {
    for (const std::string& xml :
         {ManyAttributes(kMaxMediaproXmlAttributes), NestedMaterial(kMaxMediaproXmlDepth)}) {
        Mount('E', 1, &xml);
        auto contents = LoadMediaproXml(kRoot);
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->materialCount, 1u);
        EXPECT_FALSE(contents->videoType.empty());
    }
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

TEST_F(XdcamVolumes, MissingCatalogueOfAKnownRootShowsTheDialog) {
    Mount('E', 1, nullptr);
    AnswerReadErrorDialogs(1);
    XdcamMaterialInfo info;
    EXPECT_FALSE(ReadMaterialInfo(kRoot, info));
    ExpectReadErrorDialogs(1);
}

// --- Whether a folder holds a catalogue --------------------------------------

TEST_F(XdcamVolumes, HasMediaproXmlWritesThePathAndOpensOnlyARegularFile) {
    const std::string root = Mount('E', 1, nullptr);
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    char16_t path[kMaxHostPathLength + 1] = {};

    // The path is written even when the answer is false, as the next check shows.
    EXPECT_FALSE(HasMediaproXml(*file, u"E:\\", path, std::size(path)));
    EXPECT_EQ(std::u16string(path), u"E:\\MEDIAPRO.XML");

    WriteFile(root + "/mediapro.xml", MediaproXml({}));
    EXPECT_FALSE(HasMediaproXml(*file, u"E:\\", path, std::size(path))) << "names are exact";

    std::filesystem::create_directory(root + "/MEDIAPRO.XML");
    // The name matches but it is a folder. It has to be removed again before the pipe can take the
    // same name.
    EXPECT_FALSE(HasMediaproXml(*file, u"E:\\", path, std::size(path))) << "a folder";
    std::filesystem::remove(root + "/MEDIAPRO.XML");

    // A pipe would block the open until someone writes to it.
    ASSERT_EQ(::mkfifo((root + "/MEDIAPRO.XML").c_str(), 0600), 0);
    EXPECT_FALSE(HasMediaproXml(*file, u"E:\\", path, std::size(path))) << "a pipe";
    AnswerReadErrorDialogs(1);
    EXPECT_FALSE(LoadMediaproXml(kRoot)) << "a pipe";
    std::filesystem::remove(root + "/MEDIAPRO.XML");

    WriteFile(root + "/MEDIAPRO.XML", MediaproXml({}));
    EXPECT_TRUE(HasMediaproXml(*file, u"E:\\", path, std::size(path)));
    // After a true answer the locator points at the file found, so the caller can go on with it.
    EXPECT_EQ(file->GetPosixPath(), root + "/MEDIAPRO.XML");
}

TEST_F(XdcamVolumes, HasMediaproXmlRefusesAPathThatDoesNotFit) {
    MountDisc('E', 1, {});
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    // E:\MEDIAPRO.XML takes 15 characters and a terminator, so 10 are too few although the volume
    // is mounted.
    char16_t small[10];
    EXPECT_FALSE(HasMediaproXml(*file, u"E:\\", small, std::size(small)));
    char16_t path[kMaxHostPathLength + 1];
    EXPECT_FALSE(HasMediaproXml(*file, u"Q:\\", path, std::size(path))) << "no such drive";
}

}  // namespace

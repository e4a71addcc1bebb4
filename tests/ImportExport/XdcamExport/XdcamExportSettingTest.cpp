/*
 * Checks how XdcamExportSetting derives its values from a compression, a bit depth and a target,
 * and what its static queries answer for formats, resolutions, aspect ratios, bit depths and frame
 * rates. Most checks are table-driven: a row struct feeds a parameterized fixture, and the test
 * body compares the answers with the row. The current project and the two toolkit toggles are
 * shared state, so a test sets them with SetProject and SetToolkit before the call that depends on
 * them. Toggle read counters show when the toolkit switch is consulted, which makes the order of
 * calls inside those tests part of the check. Tests that provoke a failed assertion first set the
 * assert policy to Continue, then inspect the recorded assertions.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Assert.h"
#include "qelsim/Kov.h"
#include "qelsim/VCInfo.h"

#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "XdcamTestSupport.h"
#include "kovhelpers/coretypes.h"

namespace {

using namespace xdcamtest;
using NvGenericXDCAM_MXF::VideoFormat;
using Formats = std::vector<XdcamVideoFormat>;
using Ids = std::vector<uint32_t>;

// Varies only the arguments that the derived values depend on. The fixed flags mean: use marks,
// not only enabled tracks, include inactive audio tracks, no forced re-encode, ARD/ZDF preset on,
// no audio mapping. An aspect ratio of 0 makes the constructor ask the compression for it, and GOP
// limits of 0 leave the VCID as given.
XdcamExportSetting Make(uint32_t vcid, uint32_t bitDepth, bool toDevice, uint32_t aspectRatio = 0,
                        uint32_t minGop = 0, uint32_t maxGop = 0) {
    return XdcamExportSetting(vcid, bitDepth, true, false, true, toDevice, aspectRatio, false, true,
                              false, minGop, maxGop);
}

// The XError the call raises.
template <class F>
XError CatchXError(F&& f) {
    // Only XError is caught; an exception of another type passes through to the test framework
    // instead of being mistaken for the expected refusal.
    try {
        f();
    } catch (const XError& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed without leaving it, so a value must still be returned.
    // The caller's comparisons then run against a default XError.
    ADD_FAILURE() << "no XError";
    return XError();
}

// --- construction ---

struct SettingCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    projType_t project;
    uint32_t vcid;
    uint32_t bitDepth;
    bool toDevice;
    VideoFormat format;
    // Audio channels the device takes; 0 in the rows that export to disk, where no device limit
    // applies.
    int32_t channels;
    // Depth after the device's limits, which can be lower than the requested bitDepth. The setting
    // keeps both values, and the test reads them through separate getters.
    uint32_t effectiveDepth;
    // Bits per second for the long-GOP rows, for example 50000000 for VCID 4073; the IMX and DV
    // rows expect 0.
    int32_t bitRate;
    uint32_t aspectRatio;  // from the compression (aspect ratio 0 given)
};

// The rows pair depth with channels because a device trades one for the other. IMX 50 to a device
// gives 8 channels at 16 bits but 4 at 24. DV 25 to a device gives 4 channels and lowers a
// requested 24 to 16, while DV on disk keeps its 24.
const SettingCase kSettingCases[] = {
    {"Dv25ToDeviceAt24GivesFourChannelsOf16", kProjType_NTSC, 140, 24, true,
     NvGenericXDCAM_MXF::ksVideoFormat_DV25, 4, 16, 0, 1},
    {"DvPalOnDisk", kProjType_PAL, 141, 24, false, NvGenericXDCAM_MXF::ksVideoFormat_DV25, 0, 24, 0,
     1},
    {"Imx50ToDeviceAt16GivesEightChannels", kProjType_NTSC, 160, 16, true,
     NvGenericXDCAM_MXF::ksVideoFormat_IMX50, 8, 16, 0, 1},
    {"Imx50ToDeviceAt24GivesFourChannels", kProjType_PAL, 160, 24, true,
     NvGenericXDCAM_MXF::ksVideoFormat_IMX50, 4, 24, 0, 1},
    {"Imx40OnDisk", kProjType_NTSC, 161, 16, false, NvGenericXDCAM_MXF::ksVideoFormat_IMX40, 0, 16,
     0, 1},
    {"Imx30OnDisk", kProjType_PAL, 162, 24, false, NvGenericXDCAM_MXF::ksVideoFormat_IMX30, 0, 24,
     0, 1},
    {"Hd422ProfileToDeviceGivesEightChannels", kProjType_1080i_59_94, 4073, 24, true,
     NvGenericXDCAM_MXF::ksVideoFormat_LongGOP, 8, 24, 50000000, 2},
    {"Hd420ToDeviceGivesFourChannels", kProjType_1080i_59_94, 4050, 16, true,
     NvGenericXDCAM_MXF::ksVideoFormat_LongGOP, 4, 16, 17500000, 2},
    {"HdOnDiskGivesNoDeviceChannels", kProjType_1080i_50, 4043, 24, false,
     NvGenericXDCAM_MXF::ksVideoFormat_LongGOP, 0, 24, 35000000, 2},
};

class XdcamExportSettingConstruction : public testing::TestWithParam<SettingCase> {};

// Each row is built under all four toggle combinations, so a derived value that changed with the
// toolkit path would fail in at least one pass. The trace prints the pair as two digits, for
// example "toggles 10" for encode on and device off.
TEST_P(XdcamExportSettingConstruction, DerivesFormatChannelsDepthAndRate) {
    const SettingCase& c = GetParam();
    SetProject(c.project);
    const bool sd = c.format != NvGenericXDCAM_MXF::ksVideoFormat_LongGOP;
    // The same answers whatever the switch; only IMX and DV read it.
    for (const auto& [encode, device] :
         {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << "toggles " << encode << device);
        SetToolkit(encode, device);
        // The counters are read just before the construction and compared as differences, so only
        // the reads of this one constructor call count, not those of earlier passes.
        const int encodeReads = qelsim::ToggleReads(kEncodeToggle);
        const int deviceReads = qelsim::ToggleReads(kDeviceToggle);
        const XdcamExportSetting s = Make(c.vcid, c.bitDepth, c.toDevice);
        EXPECT_EQ(s.GetXdcamFormat(), c.format);
        EXPECT_EQ(s.GetNumAudioChannelsSupportedByDevice(), c.channels);
        EXPECT_EQ(s.GetAudioBitDepth(), c.effectiveDepth);
        // Whole bytes of the effective depth, not of the requested one: DV to a device asked for
        // at 24 bits is stored at 16, so 16 / 8 = 2 bytes.
        EXPECT_EQ(s.GetNumBytesPerAudioSample(), c.effectiveDepth / 8);
        EXPECT_EQ(s.GetOriginallyRequestedAudioBitDepth(), c.bitDepth);
        EXPECT_EQ(s.GetBitRate(), c.bitRate);
        EXPECT_EQ(s.GetAspectRatio(), c.aspectRatio);
        EXPECT_EQ(s.GetVCID(), c.vcid);
        EXPECT_EQ(s.IsExportToDevice(), c.toDevice);
        EXPECT_EQ(qelsim::ToggleReads(kEncodeToggle) - encodeReads, sd ? 1 : 0);
        // The device toggle is consulted only when the encode toggle was on. An IMX row expects 0
        // reads for the passes with encode off and 1 for those with encode on; a long-GOP row
        // expects 0 in all four.
        EXPECT_EQ(qelsim::ToggleReads(kDeviceToggle) - deviceReads, sd && encode ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Compressions, XdcamExportSettingConstruction,
                         testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The constructor takes its flags by position, so two flags swapped in the parameter list would
// still compile. Neighbouring flags have opposite values here and the second object inverts every
// flag of the first, so exchanging two neighbours or hard-wiring one fails.
TEST(XdcamExportSetting, KeepsTheFlagsInTheirPlaces) {
    SetProject(kProjType_1080i_59_94);
    const XdcamExportSetting a(4073, 16, true, false, true, false, 2, true, false, true, 0, 0);
    EXPECT_TRUE(a.UseMarks());
    EXPECT_FALSE(a.UseEnabledTracks());
    EXPECT_TRUE(a.IsExportingInactiveAudioTracks());
    EXPECT_FALSE(a.IsExportToDevice());
    EXPECT_TRUE(a.ForceReencode());
    EXPECT_FALSE(a.UseARD_ZDFPreset());
    EXPECT_TRUE(a.UseAudioMapping());
    const XdcamExportSetting b(4073, 16, false, true, false, true, 2, false, true, false, 0, 0);
    EXPECT_FALSE(b.UseMarks());
    EXPECT_TRUE(b.UseEnabledTracks());
    EXPECT_FALSE(b.IsExportingInactiveAudioTracks());
    EXPECT_TRUE(b.IsExportToDevice());
    EXPECT_FALSE(b.ForceReencode());
    EXPECT_TRUE(b.UseARD_ZDFPreset());
    EXPECT_FALSE(b.UseAudioMapping());
    EXPECT_EQ(b.GetAudioSampleRate(), 48000u);
    EXPECT_EQ(b.GetNumVideoTracksToExport(), 1u);
}

TEST(XdcamExportSetting, GivenAspectRatioIsKeptWithoutAskingTheCompression) {
    SetProject(kProjType_1080i_59_94);
    // The compression's own ratio is 2, as the 4073 row of the construction table shows, so
    // getting 1 back proves that the given value wins.
    EXPECT_EQ(Make(4073, 16, false, 1).GetAspectRatio(), 1u);
    // DV of NTSC is unknown to an HD project: only aspect ratio 0 asks for it,
    // and the format check still accepts it.
    EXPECT_EQ(Make(140, 16, false, 2).GetXdcamFormat(), NvGenericXDCAM_MXF::ksVideoFormat_DV25);
}

TEST(XdcamExportSetting, OtherAspectRatiosAreRefused) {
    const XError e = CatchXError([] { Make(4073, 16, false, 3); });
    EXPECT_EQ(e.GetCode(), "Invalid aspect ratio");
    // Asserted rather than expected because the next line dereferences the pointer. The parameter
    // is looked up by its type and name together, and its value is held as text.
    ASSERT_NE(e.FindParam("u_int aspectRatio"), nullptr);
    EXPECT_EQ(*e.FindParam("u_int aspectRatio"), "3");
}

// The refusals come from different steps, and the aspect ratio decides which one is reached. With
// ratio 0, VCID 9999 already fails when the compression is asked for its ratio. With ratio 1 that
// step is skipped, so the same VCID gets as far as the format check and raises the other message.
TEST(XdcamExportSetting, UnknownCompressionsAreRefused) {
    SetProject(kProjType_1080i_59_94);
    // Aspect ratio from a compression the engine does not know.
    EXPECT_EQ(CatchXError([] { Make(9999, 16, false, 0); }).GetCode(),
              "XDCAM: Invalid compression type.");
    // A long-GOP compression that the project's video format does not have.
    SetProject(kProjType_NTSC);
    EXPECT_EQ(CatchXError([] { Make(4073, 16, false, 2); }).GetCode(),
              "XDCAM: Invalid compression type.");
    // Neither long-GOP, IMX nor DV.
    EXPECT_EQ(CatchXError([] { Make(9999, 16, false, 1); }).GetCode(),
              "XDCAM: Incompatible disk format");
}

// Under the Continue policy the failed assertion is recorded and execution goes on, so the XError
// can be seen as well. Both carry the text of the condition, and a depth of 20 must produce
// exactly one assertion.
TEST(XdcamExportSetting, BitDepthOtherThan16Or24IsReportedAndRefusedWithoutEndingTheHost) {
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    const XError e = CatchXError([] { Make(160, 20, false, 1); });
    EXPECT_EQ(e.GetCode(), "audioBitDepth == 16 || audioBitDepth == 24");
    const auto asserted = qelsim::Assertions();
    // Stops the test before the element access below if nothing was recorded.
    ASSERT_EQ(asserted.size(), 1u);
    EXPECT_EQ(asserted[0].condition, "audioBitDepth == 16 || audioBitDepth == 24");
}

TEST(XdcamExportSetting, DynamicHdCompressionTakesProfileAndRateFromTheToolkit) {
    SetProject(kProjType_1080i_59_94);
    const uint32_t hd422 = Dynamic(4073);
    // Guards the premise: if Dynamic gave back a legacy VCID, the checks below would only repeat
    // the construction table.
    ASSERT_TRUE(KOVWrapper::IsVCIDDynamic(hd422));
    const XdcamExportSetting s = Make(hd422, 24, true);
    EXPECT_EQ(s.GetXdcamFormat(), NvGenericXDCAM_MXF::ksVideoFormat_LongGOP);
    EXPECT_EQ(s.GetNumAudioChannelsSupportedByDevice(), 8);
    EXPECT_EQ(s.GetBitRate(), 50000000);
    EXPECT_EQ(s.GetAspectRatio(), 2u);
    EXPECT_EQ(s.GetVCID(), hd422);
    // The channel count follows the profile for dynamic compressions too: the dynamic form of 4073
    // gets 8 channels on a device, that of 4044 gets 4.
    EXPECT_EQ(Make(Dynamic(4044), 16, true).GetNumAudioChannelsSupportedByDevice(), 4);
}

// With both limits given, the constructor does not keep the caller's dynamic VCID but uses one
// forged with those limits. Code that compares the setting's VCID with the one passed in must
// expect them to differ.
TEST(XdcamExportSetting, GopLimitsReplaceADynamicCompressionByAForgedOne) {
    SetProject(kProjType_1080i_59_94);
    const uint32_t hd422 = Dynamic(4073);
    const XdcamExportSetting s = Make(hd422, 24, false, 0, 3, 10);
    EXPECT_NE(s.GetVCID(), hd422);
    // Forging again with the same base and the same limits must return the same VCID; the
    // comparison relies on that.
    EXPECT_EQ(s.GetVCID(), s.SetMinMaxGopSize(hd422, 3, 10));
    const KOVWrapper::DynamicCompression forged(s.GetVCID());
    ASSERT_TRUE(forged.IsValid());
    // The forged compression holds its limits as text, so the numbers 3 and 10 come back as
    // strings.
    EXPECT_EQ(forged.GetValue("min_gop_size", false), "3");
    EXPECT_EQ(forged.GetValue("max_gop_size", false), "10");
    // One limit alone, or a legacy compression, keeps the VCID.
    EXPECT_EQ(Make(hd422, 24, false, 0, 3, 0).GetVCID(), hd422);
    // Legacy VCIDs cannot carry GOP limits, so 4073 comes back unchanged although both limits are
    // given.
    EXPECT_EQ(Make(4073, 24, false, 0, 3, 10).GetVCID(), 4073u);
}

TEST(XdcamExportSetting, GopLimitsTheToolkitCannotForgeAreRefused) {
    SetProject(kProjType_1080i_59_94);
    // The toolkit says GOPs up to 99 may be asked for, then forges none longer than 15.
    qelsim::SetKovPresetValue("m2v/xdcam/hd422/50", "max_gop_size_limit", "99");
    // The requested maximum of 50 lies within the raised limit of 99, so it passes the range
    // check, but it exceeds the 15 that can be forged. The failure therefore comes from the
    // forging step and surfaces as an invalid compression.
    EXPECT_EQ(CatchXError([] { Make(Dynamic(4073), 24, false, 0, 1, 50); }).GetCode(),
              "XDCAM: Invalid compression type.");
}

TEST(XdcamExportSetting, ToolkitPathMapsADynamicIntraCompressionBeforeTheFormatCheck) {
    SetProject(kProjType_1080i_59_94);
    SetToolkit(true, true);
    // Long-GOP compressions never read the switch.
    Make(4073, 16, false, 2);
    // An absolute count, so it has to be taken before the intra construction below, which does
    // read the switch.
    EXPECT_EQ(qelsim::ToggleReads(kEncodeToggle), 0);
    // An intra compression of the toolkit has no legacy form: not a disc format.
    const uint32_t intra = KOVWrapper::ForgeEncodeOP(
        "m2v/intra/50",
        codecs::ctnode(*KOVWrapper::Config::Instance().GetComponentFactory()).Get());
    ASSERT_TRUE(KOVWrapper::DynamicCompression(intra).IsValid());
    // The aspect ratio is given as 2, so the compression is not asked for one and the refusal
    // comes from the format check.
    EXPECT_EQ(CatchXError([&] { Make(intra, 16, false, 2); }).GetCode(),
              "XDCAM: Incompatible disk format");
    // Both counts come from the refused construction alone, since the long-GOP one left them at 0.
    // The switch is thus read once before the exception leaves the constructor.
    EXPECT_EQ(qelsim::ToggleReads(kEncodeToggle), 1);
    EXPECT_EQ(qelsim::ToggleReads(kDeviceToggle), 1);
}

// --- the format table ---

TEST(XdcamFormats, AllFormatsInTableOrderWithTheirNames) {
    // Starts with a stale entry to show that the list is replaced: had it been appended to, the
    // size would be 9 instead of 8.
    Formats formats = {kXdcVF_HD50};
    XdcamExportSetting::GetAllXdcamFormats(formats);
    const char* names[] = {"IMX 30",        "IMX 40",      "IMX 50",      "DV 25",
                           "HD 17.5 Mbits", "HD 25 Mbits", "HD 35 Mbits", "HD 50 Mbits"};
    ASSERT_EQ(formats.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        // The enum values run from 0 in table order, so the position in the list equals the
        // format's value. Reordering either the enum or the table breaks this.
        EXPECT_EQ(formats[i], i);
        EXPECT_STREQ(XdcamExportSetting::GetXdcamFormatName(formats[i]), names[i]);
    }
    // The name lookup is checked just past both ends of the table, at the end marker and at -1;
    // both must give the fallback text instead of indexing outside the table.
    EXPECT_STREQ(XdcamExportSetting::GetXdcamFormatName(kXdcVF_Last), "Unknown");
    EXPECT_STREQ(XdcamExportSetting::GetXdcamFormatName(static_cast<XdcamVideoFormat>(-1)),
                 "Unknown");
}

// Values without a name of their own fall back instead of failing: ratio 0 reads as 16:9 and a
// depth of 20 as 16 bits. The resolution name is written into the caller's string, replacing what
// it held.
TEST(XdcamFormats, DisplayNames) {
    EXPECT_STREQ(XdcamExportSetting::GetAspectRatioDisplayName(1), "4:3");
    EXPECT_STREQ(XdcamExportSetting::GetAspectRatioDisplayName(2), "16:9");
    EXPECT_STREQ(XdcamExportSetting::GetAspectRatioDisplayName(0), "16:9");
    EXPECT_STREQ(XdcamExportSetting::GetAudioBitDepthDisplayName(24), "24 Bits");
    EXPECT_STREQ(XdcamExportSetting::GetAudioBitDepthDisplayName(16), "16 Bits");
    EXPECT_STREQ(XdcamExportSetting::GetAudioBitDepthDisplayName(20), "16 Bits");
    std::string name = "old";
    XdcamExportSetting::GetResolutionDisplayName(160, name);
    EXPECT_EQ(name, "IMX 50");
    XdcamExportSetting::GetResolutionDisplayName(Dynamic(4073), name);
    EXPECT_EQ(name, "XDCAM HD422 50 1080i 29.97");
    XdcamExportSetting::GetResolutionDisplayName(9999, name);
    EXPECT_EQ(name, "");
}

struct AvailableCase {
    projType_t project;
    int32_t rasterWidth;
    Formats formats;
};

class XdcamAvailableFormats : public testing::TestWithParam<AvailableCase> {};

TEST_P(XdcamAvailableFormats, FollowProjectTypeAndRasterWidth) {
    SetProject(GetParam().project, GetParam().rasterWidth);
    // The seeded entry must vanish from the result, also in the rows that expect no formats at
    // all.
    Formats formats = {kXdcVF_HD25};
    XdcamExportSetting::GetAvailableXDCamVideoFormat(formats);
    EXPECT_EQ(formats, GetParam().formats);
}

// For interlaced HD the raster width decides: 1080i 59.94 offers the three lower rates at 1440,
// only HD 50 at 1920, and nothing at 1280. 1080p 25 offers HD 50 even at 1440.
INSTANTIATE_TEST_SUITE_P(
    Projects, XdcamAvailableFormats,
    testing::Values(
        AvailableCase{kProjType_NTSC, 720, {kXdcVF_DV25, kXdcVF_IMX30, kXdcVF_IMX40, kXdcVF_IMX50}},
        AvailableCase{kProjType_PAL, 720, {kXdcVF_DV25, kXdcVF_IMX30, kXdcVF_IMX40, kXdcVF_IMX50}},
        AvailableCase{kProjType_1080i_59_94, 1440, {kXdcVF_HD17_5, kXdcVF_HD25, kXdcVF_HD35}},
        AvailableCase{kProjType_1080i_59_94, 1920, {kXdcVF_HD50}},
        AvailableCase{kProjType_1080i_59_94, 1280, {}},
        AvailableCase{kProjType_1080i_50, 1440, {kXdcVF_HD17_5, kXdcVF_HD25, kXdcVF_HD35}},
        AvailableCase{kProjType_1080p_23_976, 1920, {kXdcVF_HD50}},
        AvailableCase{kProjType_720p_59_94, 1280, {kXdcVF_HD50}},
        AvailableCase{kProjType_720p_50, 1280, {kXdcVF_HD50}},
        AvailableCase{kProjType_1080p_25, 1440, {kXdcVF_HD50}},
        AvailableCase{kProjType_1080p_29_97, 1920, {kXdcVF_HD50}},
        AvailableCase{kProjType_1080p_24, 1920, {}}, AvailableCase{kProjType_Custom, 1920, {}}));

// Walks the project types by number, so the types that must answer false are covered as well as
// the nine that answer true. The numbers are enum values; inserting a project type in the middle
// of the enum would shift them.
TEST(XdcamFormats, ExportIsAvailableInTheXdcamProjectTypes) {
    for (int32_t t = 0; t <= 27; ++t) {
        SetProject(static_cast<projType_t>(t));
        const bool expected = t == 3 || t == 6 || t == 8 || t == 9 || t == 11 || t == 12 ||
                              t == 16 || t == 22 || t == 23;
        EXPECT_EQ(XdcamExportSetting::IsXDCamExportAvailableInThisProjectType(), expected) << t;
    }
}

// --- resolutions ---

struct ResolutionCase {
    projType_t project;
    // Expected answer with firstTableOnly set.
    Ids firstTable;
    // Expected answer with the further table included. It starts with the entries of firstTable in
    // the same order, so 720p 25, which is found only in the further table, has an empty
    // firstTable and one entry here.
    Ids all;
};

class XdcamResolutions : public testing::TestWithParam<ResolutionCase> {};

TEST_P(XdcamResolutions, ListTheCompressionsOfTheProjectType) {
    const ResolutionCase& c = GetParam();
    Ids ids = {1, 2, 3};
    XdcamExportSetting::GetSupportedResolutions(c.project, ids, true);
    EXPECT_EQ(ids, c.firstTable);
    // Reuses the filled list on purpose: the second query must replace the first answer, not
    // extend it.
    XdcamExportSetting::GetSupportedResolutions(c.project, ids, false);
    EXPECT_EQ(ids, c.all);
    for (uint32_t vcid : c.all) {
        EXPECT_TRUE(XdcamExportSetting::IsResolutionSupported(vcid, c.project, false)) << vcid;
    }
}

// With the switch on, the listing hands out dynamic VCIDs, yet the support check accepts the
// legacy and the dynamic form alike. A VCID stored before the switch was turned on therefore still
// counts as supported.
TEST_P(XdcamResolutions, ToolkitPathListsTheDynamicFormsInTheSameOrder) {
    const ResolutionCase& c = GetParam();
    SetToolkit(true, true);
    Ids expected;
    for (uint32_t legacy : c.all) expected.push_back(Dynamic(legacy));
    Ids ids;
    XdcamExportSetting::GetSupportedResolutions(c.project, ids, false);
    EXPECT_EQ(ids, expected);
    for (uint32_t legacy : c.all) {
        EXPECT_TRUE(XdcamExportSetting::IsResolutionSupported(legacy, c.project, false)) << legacy;
        EXPECT_TRUE(XdcamExportSetting::IsResolutionSupported(Dynamic(legacy), c.project, false));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Projects, XdcamResolutions,
    testing::Values(
        ResolutionCase{kProjType_1080i_59_94, {4044, 4050, 4073}, {4044, 4050, 4073, 4080}},
        ResolutionCase{kProjType_1080i_50, {4043, 4049, 4074}, {4043, 4049, 4074, 4081}},
        // 23.976 and 24 are the same whole number of frames.
        ResolutionCase{kProjType_1080p_23_976, {4045, 4051, 4077}, {4045, 4051, 4077, 4084}},
        ResolutionCase{kProjType_1080p_24, {4045, 4051, 4077}, {4045, 4051, 4077, 4084}},
        ResolutionCase{kProjType_1080p_25, {4072, 4070, 4076}, {4072, 4070, 4076, 4083}},
        ResolutionCase{kProjType_1080p_29_97, {4075}, {4075, 4082}},
        ResolutionCase{kProjType_720p_59_94, {4079}, {4079, 4086}},
        ResolutionCase{kProjType_720p_50, {4078}, {4078, 4085}},
        ResolutionCase{kProjType_720p_25, {}, {4089}},
        ResolutionCase{kProjType_NTSC, {140, 162, 161, 160}, {140, 162, 161, 160}},
        ResolutionCase{kProjType_PAL, {141, 162, 161, 160}, {141, 162, 161, 160}},
        ResolutionCase{kProjType_Custom, {}, {}}));

// An unavailable compression drops out of the list without disturbing the order of the others, and
// the support check agrees with the list: 4050 is refused although its table contains it.
TEST(XdcamResolutionsAvailability, CompressionsNotInstalledAreLeftOut) {
    qelsim::SetCompressionAvailable(140, false);
    qelsim::SetCompressionAvailable(4050, false);
    Ids ids;
    XdcamExportSetting::GetSupportedResolutions(kProjType_NTSC, ids, true);
    EXPECT_EQ(ids, (Ids{162, 161, 160}));
    XdcamExportSetting::GetSupportedResolutions(kProjType_1080i_59_94, ids, true);
    EXPECT_EQ(ids, (Ids{4044, 4073}));
    EXPECT_FALSE(XdcamExportSetting::IsResolutionSupported(4050, kProjType_1080i_59_94, true));
    // The further table only with firstTableOnly off.
    EXPECT_FALSE(XdcamExportSetting::IsResolutionSupported(4080, kProjType_1080i_59_94, true));
    EXPECT_TRUE(XdcamExportSetting::IsResolutionSupported(4080, kProjType_1080i_59_94, false));
}

struct VcidCase {
    projType_t project;
    XdcamVideoFormat format;
    uint32_t vcid;
};

class XdcamFormatVcid : public testing::TestWithParam<VcidCase> {};

// Unlike the resolution list, this lookup keeps returning the legacy VCID when the switch is on.
// It answers 0 when the project has no compression for the format, so callers have to test for 0;
// HD 25 in 1080i 59.94 is such a case.
TEST_P(XdcamFormatVcid, IsTheLegacyVcidOfTheFormatInTheProject) {
    const VcidCase& c = GetParam();
    EXPECT_EQ(XdcamExportSetting::GetXdcamVCID(c.project, c.format), c.vcid);
    SetToolkit(true, true);
    EXPECT_EQ(XdcamExportSetting::GetXdcamVCID(c.project, c.format), c.vcid);
}

INSTANTIATE_TEST_SUITE_P(Formats, XdcamFormatVcid,
                         testing::Values(VcidCase{kProjType_1080i_59_94, kXdcVF_HD17_5, 4050},
                                         VcidCase{kProjType_1080i_59_94, kXdcVF_HD35, 4044},
                                         VcidCase{kProjType_1080i_59_94, kXdcVF_HD50, 4073},
                                         VcidCase{kProjType_1080i_59_94, kXdcVF_HD25, 0},
                                         VcidCase{kProjType_1080i_59_94, kXdcVF_IMX50, 0},
                                         VcidCase{kProjType_1080i_50, kXdcVF_HD50, 4074},
                                         VcidCase{kProjType_1080p_23_976, kXdcVF_HD35, 4045},
                                         VcidCase{kProjType_720p_59_94, kXdcVF_HD50, 4079},
                                         VcidCase{kProjType_720p_50, kXdcVF_HD50, 4078},
                                         VcidCase{kProjType_1080p_29_97, kXdcVF_HD50, 4075},
                                         VcidCase{kProjType_NTSC, kXdcVF_DV25, 140},
                                         VcidCase{kProjType_PAL, kXdcVF_DV25, 141},
                                         VcidCase{kProjType_NTSC, kXdcVF_IMX30, 162},
                                         VcidCase{kProjType_PAL, kXdcVF_IMX50, 160},
                                         VcidCase{kProjType_PAL, kXdcVF_HD50, 0},
                                         VcidCase{kProjType_NTSC, kXdcVF_Last, 0}));

// --- aspect ratios and bit depths ---

struct OfferCase {
    uint32_t vcid;
    projType_t project;
    Ids aspectRatios;
    Ids bitDepths;
};

class XdcamCompressionOffers : public testing::TestWithParam<OfferCase> {};

TEST_P(XdcamCompressionOffers, AspectRatiosAndBitDepthsAreAppended) {
    const OfferCase& c = GetParam();
    // These queries append to the caller's list, unlike the format and resolution lists, which
    // replace it. The seeded 7 must survive as the first element; if the query cleared the list,
    // erasing the front would remove a real answer and the comparison would fail.
    Ids aspectRatios = {7};
    XdcamExportSetting::GetSupportedAspectRatios(c.vcid, c.project, aspectRatios);
    aspectRatios.erase(aspectRatios.begin());
    EXPECT_EQ(aspectRatios, c.aspectRatios);
    Ids bitDepths = {7};
    XdcamExportSetting::GetSupportedAudioBitDepths(c.vcid, c.project, bitDepths);
    bitDepths.erase(bitDepths.begin());
    EXPECT_EQ(bitDepths, c.bitDepths);
}

// A compression that does not fit the project is not refused but gets defaults: 4073 in an NTSC
// project answers both aspect ratios and 16 bits, where its own project type gives ratio 2 and 24
// bits. A custom project still offers both ratios but no bit depth.
INSTANTIATE_TEST_SUITE_P(Compressions, XdcamCompressionOffers,
                         testing::Values(OfferCase{4073, kProjType_1080i_59_94, {2}, {24}},
                                         OfferCase{4050, kProjType_1080i_59_94, {2}, {16}},
                                         OfferCase{160, kProjType_NTSC, {1, 2}, {16, 24}},
                                         OfferCase{162, kProjType_PAL, {1, 2}, {16, 24}},
                                         OfferCase{140, kProjType_NTSC, {1, 2}, {16}},
                                         // DV of NTSC in a PAL project: no aspect ratio, so both.
                                         OfferCase{140, kProjType_PAL, {1, 2}, {16}},
                                         OfferCase{4073, kProjType_NTSC, {1, 2}, {16}},
                                         OfferCase{9999, kProjType_1080i_59_94, {1, 2}, {16}},
                                         OfferCase{4073, kProjType_Custom, {1, 2}, {}}));

TEST(XdcamCompressionOffersDynamic, DynamicCompressionsAnswerFromTheToolkit) {
    Ids aspectRatios;
    XdcamExportSetting::GetSupportedAspectRatios(Dynamic(4073), kProjType_1080i_59_94,
                                                 aspectRatios);
    EXPECT_EQ(aspectRatios, (Ids{2}));
    Ids bitDepths;
    XdcamExportSetting::GetSupportedAudioBitDepths(Dynamic(4073), kProjType_1080i_59_94, bitDepths);
    // Adds to the same list without clearing it. The result 24, 16 shows that answers stay in call
    // order and are not sorted.
    XdcamExportSetting::GetSupportedAudioBitDepths(Dynamic(4044), kProjType_1080i_59_94, bitDepths);
    EXPECT_EQ(bitDepths, (Ids{24, 16}));
}

struct FormatOfferCase {
    XdcamVideoFormat format;
    Ids aspectRatios;
    Ids bitDepths;
};

class XdcamFormatOffers : public testing::TestWithParam<FormatOfferCase> {};

// These overloads take a format and no project, so they can be asked without a matching project
// being open. Each row must give the same answer with the toolkit switch off and on.
TEST_P(XdcamFormatOffers, UseTheTableVcidAndReferenceProject) {
    const FormatOfferCase& c = GetParam();
    for (bool toolkit : {false, true}) {
        SetToolkit(toolkit, toolkit);
        Ids aspectRatios;
        XdcamExportSetting::GetSupportedAspectRatios(c.format, aspectRatios);
        EXPECT_EQ(aspectRatios, c.aspectRatios) << toolkit;
        Ids bitDepths;
        XdcamExportSetting::GetSupportedAudioBitDepths(c.format, bitDepths);
        EXPECT_EQ(bitDepths, c.bitDepths) << toolkit;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, XdcamFormatOffers,
                         testing::Values(FormatOfferCase{kXdcVF_IMX30, {1, 2}, {16, 24}},
                                         FormatOfferCase{kXdcVF_IMX40, {1, 2}, {16, 24}},
                                         FormatOfferCase{kXdcVF_IMX50, {1, 2}, {16, 24}},
                                         FormatOfferCase{kXdcVF_DV25, {1, 2}, {16}},
                                         FormatOfferCase{kXdcVF_HD17_5, {2}, {16}},
                                         FormatOfferCase{kXdcVF_HD25, {2}, {16}},
                                         FormatOfferCase{kXdcVF_HD35, {2}, {16}},
                                         FormatOfferCase{kXdcVF_HD50, {2}, {24}}));

TEST(XdcamFormatOffers, FormatOutsideTheTableIsAnAssertionAndAnswersNothing) {
    const std::string check = "xdcFormat >= 0 && xdcFormat < kXdcVF_Last";
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    // Probes the first value past the end, a negative one and one far outside, so both halves of
    // the range condition are exercised.
    for (XdcamVideoFormat bad :
         {kXdcVF_Last, static_cast<XdcamVideoFormat>(-1), static_cast<XdcamVideoFormat>(1000000)}) {
        Ids aspectRatios;
        XdcamExportSetting::GetSupportedAspectRatios(bad, aspectRatios);
        EXPECT_TRUE(aspectRatios.empty());
        Ids bitDepths;
        XdcamExportSetting::GetSupportedAudioBitDepths(bad, bitDepths);
        EXPECT_TRUE(bitDepths.empty());
    }
    const auto asserted = qelsim::Assertions();
    // Three bad formats times two queries, one assertion each, makes six. A query that asserted
    // twice, or returned silently, would change the count.
    ASSERT_EQ(asserted.size(), 6u);
    for (const auto& a : asserted) EXPECT_EQ(a.condition, check);
}

// --- compatibility ---

struct CompatibleCase {
    projType_t project;
    uint32_t vcid;
    bool compatible;
};

class XdcamCompatible : public testing::TestWithParam<CompatibleCase> {};

// The comparison is stricter than the resolution list. VCID 4045 is listed for both 23.976 and 24
// projects, but it is compatible only with 23.976, because 24 is off by 0.024, far more than a
// thousandth. IMX 50 (160) fits both NTSC and PAL, while the PAL DV compression 141 does not fit
// NTSC.
TEST_P(XdcamCompatible, ComparesFrameRatesToAThousandth) {
    const CompatibleCase& c = GetParam();
    EXPECT_EQ(XdcamExportSetting::IsCompatible(c.project, c.vcid), c.compatible);
}

INSTANTIATE_TEST_SUITE_P(Rates, XdcamCompatible,
                         testing::Values(CompatibleCase{kProjType_1080i_59_94, 4073, true},
                                         CompatibleCase{kProjType_1080i_59_94, 4074, false},
                                         CompatibleCase{kProjType_1080p_23_976, 4045, true},
                                         CompatibleCase{kProjType_1080p_24, 4045, false},
                                         CompatibleCase{kProjType_NTSC, 160, true},
                                         CompatibleCase{kProjType_PAL, 160, true},
                                         CompatibleCase{kProjType_NTSC, 141, false},
                                         CompatibleCase{kProjType_1080i_59_94, 9999, false},
                                         CompatibleCase{kProjType_720p_59_94, 4079, true}));

TEST(XdcamCompatibleDynamic, DynamicCompressionsCompareTheirSampleRate) {
    EXPECT_TRUE(XdcamExportSetting::IsCompatible(kProjType_1080i_59_94, Dynamic(4073)));
    EXPECT_FALSE(XdcamExportSetting::IsCompatible(kProjType_1080i_50, Dynamic(4073)));
}

// --- the codec-toolkit switch ---

struct ToggleCase {
    bool encode;
    bool device;
    // Reads of the device toggle expected for each query: 0 when the encode toggle is off, since
    // the second is then not consulted.
    int deviceReads;
    bool dynamic;
};

class XdcamToolkitSwitch : public testing::TestWithParam<ToggleCase> {};

TEST_P(XdcamToolkitSwitch, IsOnlyOnWithBothTogglesAndReadsTheSecondOnlyAfterTheFirst) {
    const ToggleCase& c = GetParam();
    SetToolkit(c.encode, c.device);
    Ids ids;
    XdcamExportSetting::GetSupportedResolutions(kProjType_1080i_59_94, ids, true);
    EXPECT_EQ(qelsim::ToggleReads(kEncodeToggle), 1);
    EXPECT_EQ(qelsim::ToggleReads(kDeviceToggle), c.deviceReads);
    // Asserted because the first element is accessed next.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(KOVWrapper::IsVCIDDynamic(ids[0]), c.dynamic);

    // Read again at the next call, never cached.
    XdcamExportSetting::GetSupportedResolutions(kProjType_NTSC, ids, true);
    // Counts are cumulative, so a second query doubles them: 2 for the encode toggle, and 0 or 2
    // for the device toggle. A cached switch would leave them at their earlier values.
    EXPECT_EQ(qelsim::ToggleReads(kEncodeToggle), 2);
    EXPECT_EQ(qelsim::ToggleReads(kDeviceToggle), 2 * c.deviceReads);
    EXPECT_FALSE(KOVWrapper::IsVCIDDynamic(ids[0]));  // SD compressions have no dynamic form
    // Called last, after the counts have been checked, so toggle reads of its own cannot disturb
    // them.
    EXPECT_EQ(IsXdcamCodecToolkitEncodeEnabled(), c.dynamic);
}

INSTANTIATE_TEST_SUITE_P(Toggles, XdcamToolkitSwitch,
                         testing::Values(ToggleCase{false, false, 0, false},
                                         ToggleCase{false, true, 0, false},
                                         ToggleCase{true, false, 1, false},
                                         ToggleCase{true, true, 1, true}));

TEST(XdcamToolkitSwitchReads, EachQueryReadsTheSwitchOnce) {
    SetToolkit(true, true);
    struct Query {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing; a query
        // that needs outside state would not convert.
        void (*run)();
    };
    const Query queries[] = {
        {"IsResolutionSupported",
         [] { XdcamExportSetting::IsResolutionSupported(4073, kProjType_1080i_59_94, false); }},
        {"GetXdcamVCID",
         [] { XdcamExportSetting::GetXdcamVCID(kProjType_1080i_59_94, kXdcVF_HD50); }},
        {"GetSupportedAspectRatios(format)",
         [] {
             Ids ids;
             XdcamExportSetting::GetSupportedAspectRatios(kXdcVF_HD50, ids);
         }},
        {"GetSupportedAudioBitDepths(format)",
         [] {
             Ids ids;
             XdcamExportSetting::GetSupportedAudioBitDepths(kXdcVF_IMX50, ids);
         }},
        {"GetSupportedAudioBitDepths(SD vcid)",
         [] {
             Ids ids;
             XdcamExportSetting::GetSupportedAudioBitDepths(160, kProjType_NTSC, ids);
         }},
    };
    for (const Query& q : queries) {
        // With both toggles on, every full read of the switch reaches the device toggle, so
        // counting that one is sufficient. A query that consulted the switch again through an
        // inner call would raise the difference to 2, and its name is printed with the failure.
        const int before = qelsim::ToggleReads(kDeviceToggle);
        q.run();
        EXPECT_EQ(qelsim::ToggleReads(kDeviceToggle), before + 1) << q.name;
    }
}

}  // namespace

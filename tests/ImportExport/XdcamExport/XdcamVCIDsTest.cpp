/*
 * Checks how XDCAM presets are forged into dynamic VCIDs, how those map to legacy ids, which GOP
 * lengths they accept and which projects they fit. Dynamic ids are handed out by the toolkit, so
 * the expectations are written as legacy ids and converted with LegacyIds or Dynamic. The
 * simulator is set up first, with changed preset values or a call that is to fail, and the code
 * under test runs after that. Its call logs and counters keep running within a test, so several
 * checks compare against a value taken beforehand. Where a call fails, the live node count must
 * return to zero.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Assert.h"
#include "qelsim/Console.h"
#include "qelsim/Kov.h"
#include "qelsim/VCInfo.h"

#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/XdcamExport/XdcamVCIDs.h"
#include "XdcamTestSupport.h"
#include "kovhelpers/coretypes.h"

namespace {

using namespace xdcamtest;
using Ids = std::vector<uint32_t>;
using qelsim::KovCall;

// Keeps order and length: a combination without a legacy id stays in the list as 0, so positions
// still match those of the forged ids.
Ids LegacyIds(const Ids& dynamicIds) {
    Ids out;
    for (uint32_t vcid : dynamicIds)
        out.push_back(KOVWrapper::DynamicCompression(vcid).GetLegacyVCID());
    return out;
}

// SetMinMaxGopSize takes the VCID to work on as an argument, so the 4073 in this setting does not
// decide what the tests get back.
XdcamExportSetting AnySetting() {
    return XdcamExportSetting(4073, 16, false, false, false, false, 2, false, false, false, 0, 0);
}

// --- forging the preset combinations ---

struct PresetCase {
    const char* preset;
    Ids legacy;  // of the forged VCIDs, in order; 0: a combination without one
};

class XdcamPresetForging : public testing::TestWithParam<PresetCase> {};

// Compares the order as well as the content, since the process-wide list is built from these
// walks. Forging the same preset twice must return the same ids, or an id kept from an earlier
// walk would no longer match.
TEST_P(XdcamPresetForging, WalksEveryCombinationInKeyAndValueOrder) {
    const PresetCase& c = GetParam();
    const Ids forged = ForgeXdcamVCID(c.preset);
    EXPECT_EQ(LegacyIds(forged), c.legacy);
    for (uint32_t vcid : forged) EXPECT_TRUE(KOVWrapper::IsVCIDDynamic(vcid));
    // Forged again: the same ids, and no node left behind.
    EXPECT_EQ(ForgeXdcamVCID(c.preset), forged);
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
}

// The rows hold 4, 11, 2, 4 and 7 combinations, 28 in all, one of them without a legacy id. That
// one is at index 5 of the ex/35 row, where later tests pick it up as ex[5]. An unknown preset
// gives an empty list and no exception.
INSTANTIATE_TEST_SUITE_P(
    Presets, XdcamPresetForging,
    testing::Values(PresetCase{"m2v/xdcam/hd/35", {4043, 4044, 4045, 4072}},
                    PresetCase{"m2v/xdcam/ex/35",
                               {4080, 4081, 4082, 4083, 4084, 0, 4085, 4086, 4087, 4088, 4089}},
                    // The preset fixes the width: the walk passes on to the rate.
                    PresetCase{"m2v/xdcam/hd/25", {4003, 4004}},
                    PresetCase{"m2v/xdcam/hd/18", {4049, 4050, 4051, 4070}},
                    PresetCase{"m2v/xdcam/hd422/50", {4073, 4074, 4075, 4076, 4077, 4078, 4079}},
                    PresetCase{"m2v/no/such/preset", {}}));

// The two blanks split the text into "25/1", an empty piece and "30000/1001". The empty piece is
// described like the others but yields no VCID, so the result is the usual two ids.
TEST(XdcamForging, AdjacentSeparatorsGiveAnEmptyValueThatForgesNothing) {
    qelsim::SetKovPermittedValues("m2v/xdcam/hd/25", "frame_rate", "25/1  30000/1001");
    const int before = qelsim::KovCalls(KovCall::DfmForgeEncodeOP);
    EXPECT_EQ(LegacyIds(ForgeXdcamVCID("m2v/xdcam/hd/25")), (Ids{4003, 4004}));
    // Root, interlaced, height, then the three pieces of the rate text.
    EXPECT_EQ(qelsim::KovCalls(KovCall::DfmForgeEncodeOP) - before, 6);
}

// The rate is the last key of this preset's walk. With no value to walk there, no combination is
// completed and the list is empty, without an exception.
TEST(XdcamForging, LastKeyWithoutPermittedValuesForgesNothing) {
    qelsim::SetKovPermittedValues("m2v/xdcam/hd/25", "frame_rate", "");
    EXPECT_TRUE(ForgeXdcamVCID("m2v/xdcam/hd/25").empty());
}

// Looks at what is handed to the forge call. The walk passes each value as the string it read from
// the permitted values, unlike ForgeVCIDWithGopLimits, which passes typed ones. The two calls
// stand for the two rates, with 25/1 first.
TEST(XdcamForging, ForgesWithTheWalkedValuesAsStrings) {
    ForgeXdcamVCID("m2v/xdcam/hd/25");
    // The log is checked from its beginning, so nothing else in this test may forge before the
    // walk.
    const auto calls = qelsim::ForgeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].preset, "m2v/xdcam/hd/25");
    const std::vector<qelsim::CTValue> expected = {
        {"interlaced", codecs::kPodString, "1"},
        {"image_height", codecs::kPodString, "1080"},
        {"frame_rate", codecs::kPodString, "25/1"},
    };
    EXPECT_EQ(calls[0].values, expected);
}

struct ForgeFailure {
    const char* name;
    KovCall call;
    // Counted from 1 among the calls of that kind since the start of the test.
    int at;
    int32_t raised;  // the result code thrown, as an integer or in a KOVException
};

// The result code that body throws, 0 when none.
template <class Body>
int32_t ThrownResult(Body&& body) {
    // Toolkit failures arrive in two forms, a KOVException and a bare int32_t, and both are
    // reduced to the result code. An exception of another type passes through and fails the test.
    try {
        body();
    } catch (const KOVException& e) {
        return e.Result();
    } catch (int32_t code) {
        return code;
    }
    // Zero stands for no exception, so a row of the failure table must expect a code other than 0.
    return 0;
}

class XdcamForgingFailure : public testing::TestWithParam<ForgeFailure> {};

// The walk does not swallow a failure or return a partial list: the code reaches the caller, and
// the nodes made up to then are released.
TEST_P(XdcamForgingFailure, LeavesTheQueryAndReleasesEveryNode) {
    qelsim::FailKovCallAt(GetParam().call, GetParam().at);
    EXPECT_EQ(ThrownResult([] { ForgeXdcamVCID("m2v/xdcam/hd422/50"); }), GetParam().raised);
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
}

// The positions past the first hit the walk when it is already under way and nodes are alive,
// which is where a leak would show. The casts are needed because these literals do not fit
// int32_t, and braces reject the narrowing.
INSTANTIATE_TEST_SUITE_P(
    Calls, XdcamForgingFailure,
    testing::Values(ForgeFailure{"FirstNode", KovCall::CreateComponent, 1, int32_t(0x80004005)},
                    ForgeFailure{"Describe", KovCall::DfmForgeEncodeOP, 4, int32_t(0x80004005)},
                    ForgeFailure{"Copy", KovCall::Clone, 5, int32_t(0x80004005)},
                    ForgeFailure{"SetValue", KovCall::DictionarySet, 6, int32_t(0x80000008)},
                    ForgeFailure{"Forge", KovCall::ForgeEncodeOP, 3, int32_t(0x80004005)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XdcamForging, RefusedValueLeavesAsTheStringSetterError) {
    qelsim::FailKovCallAt(KovCall::DictionarySet, 2);
    try {
        ForgeXdcamVCID("m2v/xdcam/hd/35");
        FAIL() << "no exception";
    } catch (const KOVException& e) {
        EXPECT_EQ(e.Result(), int32_t(0x80000008));
        // The line number is part of the match, so moving that check within its source file breaks
        // this test even if the behaviour stays the same.
        EXPECT_NE(std::string(e.what()).find(":276 -> KOV_EXPECT_TRUE"), std::string::npos);
    }
}

// --- the process-wide list and maps ---

TEST(XdcamDynamicVCIDs, ConcatenateThePresetsInOrder) {
    // The expected list is forged again here, preset by preset. Comparing it with the process-wide
    // list also relies on forging being stable, since both must hold the same ids.
    Ids expected;
    for (const char* preset : {"m2v/xdcam/hd/35", "m2v/xdcam/ex/35", "m2v/xdcam/hd/25",
                               "m2v/xdcam/hd/18", "m2v/xdcam/hd422/50"}) {
        const Ids forged = ForgeXdcamVCID(preset);
        expected.insert(expected.end(), forged.begin(), forged.end());
    }
    EXPECT_EQ(GetXdcamDynamicVCIDs(), expected);
    // 4 + 11 + 2 + 4 + 7 from the preset table, with the combination that has no legacy id
    // included.
    EXPECT_EQ(GetXdcamDynamicVCIDs().size(), 28u);
}

TEST(XdcamDynamicVCIDs, MapsRoundTripBetweenLegacyAndDynamic) {
    // Counts the ids that do have a legacy form, so the loop cannot pass by skipping them all.
    size_t mapped = 0;
    for (uint32_t vcid : GetXdcamDynamicVCIDs()) {
        const uint32_t legacy = KOVWrapper::DynamicCompression(vcid).GetLegacyVCID();
        if (legacy == 0) {
            EXPECT_EQ(DynamicToLegacyVCID(vcid), vcid);  // no entry: itself
            continue;
        }
        ++mapped;
        EXPECT_EQ(DynamicToLegacyVCID(vcid), legacy);
        EXPECT_EQ(LegacyToDynamicVCID(legacy), vcid);
        EXPECT_EQ(DynamicToLegacyVCID(LegacyToDynamicVCID(legacy)), legacy);
    }
    // The 28 ids less the one whose legacy id is 0.
    EXPECT_EQ(mapped, 27u);
    // Legacy ids without a dynamic form, and dynamic ids, pass unchanged.
    EXPECT_EQ(LegacyToDynamicVCID(160), 160u);
    EXPECT_EQ(DynamicToLegacyVCID(160), 160u);
    const uint32_t dynamic = GetXdcamDynamicVCIDs().front();
    EXPECT_EQ(LegacyToDynamicVCID(dynamic), dynamic);

    // The second argument chooses the direction: 1 for the map keyed by legacy id, 0 for its
    // inverse. Equal sizes show that no two pairs collapsed into one key in either direction.
    std::map<uint32_t, uint32_t> legacyToDynamic;
    BuildVCIDMap(legacyToDynamic, 1);
    std::map<uint32_t, uint32_t> dynamicToLegacy;
    BuildVCIDMap(dynamicToLegacy, 0);
    EXPECT_EQ(legacyToDynamic.size(), 27u);
    EXPECT_EQ(dynamicToLegacy.size(), 27u);
}

TEST(XdcamDynamicVCIDs, TheToolkitAndTheEngineDescribeEachCompressionAlike) {
    // The display-height convention: a field of an interlaced raster, the frame of
    // a progressive one, in both tables.
    for (uint32_t vcid : GetXdcamDynamicVCIDs()) {
        const KOVWrapper::DynamicCompression dc(vcid);
        // The engine knows these compressions by legacy id, so each dynamic id is translated
        // first. An id for which it has no entry in this format is skipped.
        const VCInfo* info = VCInfo::Get(dc.GetLegacyVCID(), kVideoFormat_1080i);
        if (!info) continue;
        EXPECT_EQ(dc.GetDisplayHeight(), info->GetDisplayHeight()) << info->GetID();
        EXPECT_EQ(dc.GetDisplayWidth(), info->GetDisplayWidth()) << info->GetID();
        EXPECT_EQ(dc.GetProgressive() == 1, info->IsProgressive()) << info->GetID();
        EXPECT_DOUBLE_EQ(dc.GetSampleRate(), info->GetFrameRate()) << info->GetID();
        EXPECT_EQ(static_cast<int32_t>(dc.GetMaxBitRate()), info->GetBitRate()) << info->GetID();
        EXPECT_EQ(dc.GetProfile(), info->GetProfile()) << info->GetID();
        // The default table has to agree with the engine too: its upper value must equal the
        // engine's GOP length.
        EXPECT_EQ(GetDefaultGopSize(info->GetID()).second, info->GetGOPLength()) << info->GetID();
    }
}

// --- GOP lengths ---

TEST(XdcamGop, DefaultTable) {
    // A default is one length given as both minimum and maximum, either 15 or 12.
    for (uint32_t vcid : {4004u, 4044u, 4050u, 4073u, 4075u, 4080u, 4082u, 4088u}) {
        EXPECT_EQ(GetDefaultGopSize(vcid), std::make_pair(uint16_t(15), uint16_t(15))) << vcid;
    }
    for (uint32_t vcid :
         {4003u, 4027u, 4043u, 4045u, 4049u, 4051u, 4070u, 4071u, 4072u, 4074u, 4076u,
          4077u, 4078u, 4079u, 4081u, 4083u, 4084u, 4085u, 4086u, 4087u, 4089u, 4105u}) {
        EXPECT_EQ(GetDefaultGopSize(vcid), std::make_pair(uint16_t(12), uint16_t(12))) << vcid;
    }
    // An id outside the table gives 0 and 0. That includes the dynamic form of 4073, although its
    // legacy id has an entry: the table is keyed by legacy id, so callers must translate first.
    for (uint32_t vcid : {0u, 160u, 4005u, 4106u, Dynamic(4073)}) {
        EXPECT_EQ(GetDefaultGopSize(vcid), std::make_pair(uint16_t(0), uint16_t(0))) << vcid;
    }
}

// Texts that replace the preset's own limits, and the limits expected once they have been read and
// checked.
struct GopLimitCase {
    const char* name;
    uint32_t legacy;
    const char* minText;  // null: the toolkit's own
    const char* maxText;
    bool adjustable;
    uint32_t min;
    uint32_t max;
};

class XdcamGopLimits : public testing::TestWithParam<GopLimitCase> {};

TEST_P(XdcamGopLimits, ComeFromTheToolkitOrTheDefaultTable) {
    const GopLimitCase& c = GetParam();
    // Covers just the two legacy ids the rows use, 4073 and 4043. A row with an id from another
    // preset needs its preset added here.
    const char* preset = c.legacy == 4073 ? "m2v/xdcam/hd422/50" : "m2v/xdcam/hd/35";
    if (c.minText) qelsim::SetKovPresetValue(preset, "min_gop_size_limit", c.minText);
    if (c.maxText) qelsim::SetKovPresetValue(preset, "max_gop_size_limit", c.maxText);
    // 99 is not expected by any row, so an output that was not written is noticed.
    uint32_t min = 99;
    uint32_t max = 99;
    EXPECT_EQ(XdcamExportSetting::IsGopSizeAdjustable(Dynamic(c.legacy), &min, &max), c.adjustable);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.max);
}

// One unreadable limit discards both: with an empty maximum, 4043 gives 12 and 12, although its
// own minimum of 1 was readable. A zero limit is replaced by the default and then compared: 0 and
// 20 become 15 and 20, but 0 and 9 would become 15 and 9, so both fall back to 15. The text
// 4294967296 is one more than a uint32_t can hold.
INSTANTIATE_TEST_SUITE_P(
    Limits, XdcamGopLimits,
    testing::Values(GopLimitCase{"Toolkit", 4073, nullptr, nullptr, true, 1, 15},
                    GopLimitCase{"Toolkit12", 4043, nullptr, nullptr, true, 1, 12},
                    GopLimitCase{"NotNumeric", 4073, "abc", nullptr, true, 15, 15},
                    GopLimitCase{"Empty", 4043, nullptr, "", true, 12, 12},
                    GopLimitCase{"TrailingText", 4073, "3x", nullptr, true, 15, 15},
                    GopLimitCase{"Negative", 4073, "-1", nullptr, true, 15, 15},
                    GopLimitCase{"OutOfRange", 4073, nullptr, "4294967296", true, 15, 15},
                    GopLimitCase{"MinAboveMax", 4073, "20", "10", true, 15, 15},
                    // A zero limit takes the table's, which must not pass the other.
                    GopLimitCase{"ZeroMinAboveTheMax", 4073, "0", "9", true, 15, 15},
                    GopLimitCase{"ZeroMaxBelowTheMin", 4073, "20", "0", true, 15, 15},
                    GopLimitCase{"ZeroMinBelowTheMax", 4073, "0", "20", true, 15, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XdcamGop, AdjustableOnlyForLongGopMpegOfTheToolkit) {
    // The sevens must survive the three refusals below: the outputs are written only when the
    // answer is true.
    uint32_t min = 7;
    uint32_t max = 7;
    EXPECT_FALSE(XdcamExportSetting::IsGopSizeAdjustable(4073, &min, &max));  // legacy
    // Forges a preset with an empty node, so no values are added to those of the preset.
    const auto forge = [](const char* preset) {
        return KOVWrapper::ForgeEncodeOP(
            preset, codecs::ctnode(*KOVWrapper::Config::Instance().GetComponentFactory()).Get());
    };
    EXPECT_FALSE(XdcamExportSetting::IsGopSizeAdjustable(forge("avc/longg/50"), &min, &max));
    EXPECT_FALSE(XdcamExportSetting::IsGopSizeAdjustable(forge("m2v/intra/50"), &min, &max));
    EXPECT_EQ(min, 7u);
    EXPECT_EQ(max, 7u);
    // Either pointer may be missing.
    EXPECT_TRUE(XdcamExportSetting::IsGopSizeAdjustable(Dynamic(4073), nullptr, nullptr));
    EXPECT_TRUE(XdcamExportSetting::IsGopSizeAdjustable(Dynamic(4073), nullptr, &max));
    EXPECT_EQ(max, 15u);
    // A combination without a legacy id has no default to fall back to.
    qelsim::SetKovPresetValue("m2v/xdcam/ex/35", "min_gop_size_limit", "abc");
    const Ids ex = ForgeXdcamVCID("m2v/xdcam/ex/35");
    // Guards the index: if the order of the walk changed, ex[5] would be another combination and
    // the zeros below would mean nothing.
    ASSERT_EQ(KOVWrapper::DynamicCompression(ex[5]).GetLegacyVCID(), 0u);
    // Still adjustable, but the unreadable minimum sends both limits to the default table, which
    // has nothing for a legacy id of 0. The limits come out as 0 and 0.
    EXPECT_TRUE(XdcamExportSetting::IsGopSizeAdjustable(ex[5], &min, &max));
    EXPECT_EQ(min, 0u);
    EXPECT_EQ(max, 0u);
}

struct SetGopCase {
    const char* name;
    uint32_t min;
    uint32_t max;
    uint32_t usedMin;  // 0: the VCID is kept
    uint32_t usedMax;
    std::vector<std::string> console;
};

// The console text is compared in full, so the wording, the old and new values and the final
// newline all count.
const char* const kMinLine =
    "XdcamExportSetting: Invalid minimum GOP size value, set to default value. old = ";
const char* const kMaxLine =
    "XdcamExportSetting: Invalid maximum GOP size value, set to default value. old = ";

class XdcamSetMinMaxGop : public testing::TestWithParam<SetGopCase> {};

TEST_P(XdcamSetMinMaxGop, ForgesWithinTheLimitsOfTheCompression) {
    const SetGopCase& c = GetParam();
    const uint32_t vcid = Dynamic(4073);  // limits 1..15
    const uint32_t result = AnySetting().SetMinMaxGopSize(vcid, c.min, c.max);
    EXPECT_EQ(qelsim::ConsolePrints(), c.console);
    // A requested limit of zero leaves the compression as it was. The console was compared just
    // above, so this path is also known to print nothing.
    if (c.usedMin == 0) {
        EXPECT_EQ(result, vcid);
        return;
    }
    EXPECT_NE(result, vcid);
    const KOVWrapper::DynamicCompression forged(result);
    ASSERT_TRUE(forged.IsValid());
    EXPECT_EQ(forged.GetValue("min_gop_size", false), std::to_string(c.usedMin));
    EXPECT_EQ(forged.GetValue("max_gop_size", false), std::to_string(c.usedMax));
    // The new limits give a new dynamic id but the same legacy id, so several dynamic ids can
    // share one legacy id.
    EXPECT_EQ(forged.GetLegacyVCID(), 4073u);
    // Stable: the same limits give the same id.
    EXPECT_EQ(AnySetting().SetMinMaxGopSize(vcid, c.min, c.max), result);
}

// A value is replaced only if it breaks a rule. For 5 and 99 just the maximum is cut to 15. For 20
// and 10 the order is wrong, so both are reset to 1 and 15. For 16 and 16 each is above 15, and
// both are reset as well. The line for the minimum is printed before the one for the maximum.
INSTANTIATE_TEST_SUITE_P(
    Limits, XdcamSetMinMaxGop,
    testing::Values(SetGopCase{"Within", 3, 10, 3, 10, {}}, SetGopCase{"Equal", 15, 15, 15, 15, {}},
                    SetGopCase{"MinAboveMaxResetsBoth",
                               20,
                               10,
                               1,
                               15,
                               {std::string(kMinLine) + "20, new = 1\n",
                                std::string(kMaxLine) + "10, new = 15\n"}},
                    SetGopCase{
                        "MaxTooLong", 5, 99, 5, 15, {std::string(kMaxLine) + "99, new = 15\n"}},
                    SetGopCase{"MinTooLong",
                               16,
                               16,
                               1,
                               15,
                               {std::string(kMinLine) + "16, new = 1\n",
                                std::string(kMaxLine) + "16, new = 15\n"}},
                    SetGopCase{"MinZero", 0, 10, 0, 0, {}}, SetGopCase{"MaxZero", 3, 0, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three ids that come back unchanged and without a console line: a legacy id, an id that was never
// forged, and a combination whose limits are both 0.
TEST(XdcamGop, SetMinMaxKeepsCompressionsWithoutAdjustableGop) {
    const XdcamExportSetting s = AnySetting();
    EXPECT_EQ(s.SetMinMaxGopSize(4073, 3, 10), 4073u);              // legacy
    EXPECT_EQ(s.SetMinMaxGopSize(0x7FFFFFF0, 3, 10), 0x7FFFFFF0u);  // never forged
    qelsim::SetKovPresetValue("m2v/xdcam/ex/35", "max_gop_size_limit", "x");
    const Ids ex = ForgeXdcamVCID("m2v/xdcam/ex/35");
    EXPECT_EQ(s.SetMinMaxGopSize(ex[5], 3, 10), ex[5]);  // limits 0
    EXPECT_TRUE(qelsim::ConsolePrints().empty());
}

TEST(XdcamGop, ForgingWithLimitsSetsTheTypedValuesInOrder) {
    const KOVWrapper::DynamicCompression dc(Dynamic(4073));
    // Getting the dynamic id of 4073 can itself forge, so the log is measured from here and only
    // its last entry is compared.
    const size_t before = qelsim::ForgeCalls().size();
    ForgeVCIDWithGopLimits(dc, 3, 10);
    const auto calls = qelsim::ForgeCalls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().preset, "m2v/xdcam/hd422/50");
    const std::vector<qelsim::CTValue> expected = {
        {"image_width", codecs::kPodUInt32, "1920"},
        {"image_height", codecs::kPodUInt32, "1080"},  // twice the field
        {"interlaced", codecs::kPodUInt8, "1"},
        {"frame_rate", codecs::kPodRational, "30000/1001"},
        {"min_gop_size", codecs::kPodUInt32, "3"},
        {"max_gop_size", codecs::kPodUInt32, "10"},
    };
    EXPECT_EQ(calls.back().values, expected);

    // The counterpart for a progressive raster: the height of 720 is passed on without doubling,
    // and the interlaced value is 0. Indexes 1 and 2 follow the order of the list above.
    ForgeVCIDWithGopLimits(KOVWrapper::DynamicCompression(Dynamic(4078)), 2, 6);
    EXPECT_EQ(qelsim::ForgeCalls().back().values[1].text, "720");  // a progressive frame
    EXPECT_EQ(qelsim::ForgeCalls().back().values[2].text, "0");
}

TEST(XdcamGop, ForgingWithLimitsReleasesTheNodeWhenItFails) {
    // Created before any failure is armed, because finding the dynamic id may use the same toolkit
    // calls. The positions below are then relative to the current counts.
    const KOVWrapper::DynamicCompression dc(Dynamic(4073));
    // Fails the third dictionary write from here, so the node already holds values when the
    // exception passes through.
    qelsim::FailKovCallAt(KovCall::DictionarySet, qelsim::KovCalls(KovCall::DictionarySet) + 3);
    EXPECT_THROW(ForgeVCIDWithGopLimits(dc, 3, 10), KOVException);
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
    qelsim::FailKovCallAt(KovCall::ForgeEncodeOP, qelsim::KovCalls(KovCall::ForgeEncodeOP) + 1);
    // A failed forge call is thrown as a bare int32_t, while a refused value is a KOVException. A
    // caller that wants to stop both has to catch both types.
    EXPECT_THROW(ForgeVCIDWithGopLimits(dc, 3, 10), int32_t);
    EXPECT_EQ(qelsim::LiveCTNodes(), 0);
    // With no component factory the node cannot be created at all, so the error comes from the
    // ctnode helper. The expected text holds that helper's line number and must follow if the
    // header changes.
    qelsim::SetKovHasFactory(false);
    try {
        ForgeVCIDWithGopLimits(dc, 3, 10);
        FAIL() << "no exception";
    } catch (const KOVException& e) {
        EXPECT_STREQ(e.what(),
                     "codecs::ctnode, kovhelpers/coretypes.h:573 -> KOV_EXPECT_NOTNULL failed");
    }
}

TEST(XdcamGop, ForgingWithLimitsOfAnInvalidCompressionIsAnAssertion) {
    // Lets execution go on after the assertion, so the returned 0 can be checked too. The
    // compression is invalid because 4073 is a legacy id and not a forged one.
    qelsim::SetAssertPolicy(qelsim::AssertPolicy::Continue);
    EXPECT_EQ(ForgeVCIDWithGopLimits(KOVWrapper::DynamicCompression(4073), 3, 10), 0u);
    ASSERT_EQ(qelsim::Assertions().size(), 1u);
    EXPECT_EQ(qelsim::Assertions()[0].condition, "dc.IsValid()");
}

// --- compatibility of a compression with a project ---

TEST(XdcamCompatibility, ScanRateAndHeightMustAllMatch) {
    struct Case {
        uint32_t vcid;
        projType_t project;
        bool compatible;
    };
    // Each mismatch differs from the project in one property: 4073 fits 1080i at 59.94 but not at
    // 50, 4075 fails on the scan, and 4079 has the right rate and scan for 1080p at 59.94 but fits
    // only the 720 lines.
    const Case cases[] = {
        {4073, kProjType_1080i_59_94, true},  {4073, kProjType_1080i_50, false},  // rate
        {4075, kProjType_1080i_59_94, false},                                     // scan
        {4079, kProjType_1080p_59_94, false},                                     // height
        {4079, kProjType_720p_59_94, true},   {4077, kProjType_1080p_24, true},
        {160, kProjType_1080i_59_94, false},  // not in the video format
    };
    for (const Case& c : cases) {
        const videoFormat_t vf = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(c.project);
        EXPECT_EQ(IsVCIDCompatibleWithProject(c.vcid, c.project, vf), c.compatible)
            << c.vcid << " in " << c.project;
        EXPECT_EQ(IsVCIDCompatibleWithProject(Dynamic(c.vcid), c.project, vf),
                  c.compatible && c.vcid != 160)
            << "dynamic " << c.vcid << " in " << c.project;
    }
    // Comes after the loop, which needs 4073 to be available. Taking it away blocks the legacy id,
    // while its dynamic form stays compatible.
    qelsim::SetCompressionAvailable(4073, false);
    EXPECT_FALSE(IsVCIDCompatibleWithProject(4073, kProjType_1080i_59_94, kVideoFormat_1080i));
    // The toolkit's compressions do not ask the engine's installation.
    EXPECT_TRUE(
        IsVCIDCompatibleWithProject(Dynamic(4073), kProjType_1080i_59_94, kVideoFormat_1080i));
}

// For a legacy id the video format takes part in the lookup: 160 gives 1 in PAL and 0 in 1080i.
// The dynamic id answers from its own data, so it gives 2 even with the NTSC format. An unknown id
// gives 0.
TEST(XdcamCompatibility, AspectRatioOfACompression) {
    EXPECT_EQ(GetAspectRatioOfVCID(4073, kVideoFormat_1080i), 2u);
    EXPECT_EQ(GetAspectRatioOfVCID(Dynamic(4073), kVideoFormat_NTSC), 2u);
    EXPECT_EQ(GetAspectRatioOfVCID(160, kVideoFormat_PAL), 1u);
    EXPECT_EQ(GetAspectRatioOfVCID(160, kVideoFormat_1080i), 0u);
    EXPECT_EQ(GetAspectRatioOfVCID(9999, kVideoFormat_1080i), 0u);
}

}  // namespace

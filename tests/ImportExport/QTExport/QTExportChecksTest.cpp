/*
 * Checks the helpers that decide what a QuickTime movie can hold and how it is described: codec
 * support over a range of a sequence, the rate as a fixed-point number, the four-character code of
 * a compression and the report of an unsupported codec. Each is called directly, without an
 * export. Those that need a sequence build a small one, and those that raise a dialog queue the
 * answer first and then compare the raised code and the text shown.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "qelsim/Dialog.h"

#include "ImportExport/QTExport/QTExport.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"

namespace {

constexpr uint32_t kDV25PAL = 141;
constexpr uint32_t kIMX50 = 160;
constexpr uint32_t kXdcamHD422 = 4074;
constexpr uint32_t kAvcLongG50 = 4301;

struct SupportCase {
    const char* name;
    uint32_t first, second;  // 0: no clip
    // Support depends on the use: XDCAM HD422 is accepted for passthrough and refused for
    // reference.
    QuickTimeFourCharContext_t context;
    bool supported;
};

class VideoTypesInQT : public testing::TestWithParam<SupportCase> {};

// Two video clips of 10 frames, V1 then V2, over a range of 20 frames.
TEST_P(VideoTypesInQT, AreSupportedOnlyWhenEveryCompressionOfTheRangeIs) {
    const SupportCase& c = GetParam();
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(64, 24, 2);
    if (c.first != 0) {
        b.SetVideoCompression(c.first);
        // V1 has its clip in frames 0 to 9 and filler after it, and V2 the reverse, so the second
        // compression is found only by looking at the other track and at the later half of the
        // range.
        b.Video(1).Clip(b.VideoMedia(20), 0, 10).Filler(10);
    }
    if (c.second != 0) {
        b.SetVideoCompression(c.second);
        b.Video(2).Filler(10).Clip(b.VideoMedia(20), 0, 10);
    }
    // Always present, so the case without video still has a sequence with content, which counts as
    // supported.
    b.Audio(1).Clip(b.AudioMedia(20), 0, 20);
    qeltest::Sequence seq = b.Build();
    EXPECT_EQ(AreAllVideoTypesSupportedInQT(seq, 0, 20, false, c.context), c.supported);
}

constexpr auto kRef = kQTFourCharContextReference;
constexpr auto kPass = kQTFourCharContextPassthrough;

INSTANTIATE_TEST_SUITE_P(
    Ranges, VideoTypesInQT,
    testing::Values(SupportCase{"NoVideo", 0, 0, kPass, true},
                    SupportCase{"DvAndImx", kDV25PAL, kIMX50, kRef, true},
                    SupportCase{"LongGopInPassthrough", kXdcamHD422, 0, kPass, true},
                    SupportCase{"LongGopInReference", kDV25PAL, kXdcamHD422, kRef, false},
                    SupportCase{"AvcAtTheEnd", kXdcamHD422, kAvcLongG50, kPass, false},
                    SupportCase{"AvcFirst", kAvcLongG50, kDV25PAL, kPass, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoTypesInQT, LookOnlyInsideTheRange) {
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(64, 24, 2);
    b.SetVideoCompression(kDV25PAL);
    AComposition* dv = b.VideoMedia(20);
    // Switches the compression for media made from here on; dv was made before and stays DV.
    b.SetVideoCompression(kAvcLongG50);
    b.Video(1).Clip(dv, 0, 10).Clip(b.VideoMedia(20), 0, 10);
    qeltest::Sequence seq = b.Build();
    // AVC starts at frame 10, which is the end of this range and no longer belongs to it. The next
    // range reaches into the AVC clip and is refused.
    EXPECT_TRUE(AreAllVideoTypesSupportedInQT(seq, 0, 10, false, kRef));
    EXPECT_FALSE(AreAllVideoTypesSupportedInQT(seq, 5, 15, false, kRef));
}

struct RateCase {
    const char* name;
    ExactEditRate_t rate;
    uint32_t fixed;
};

class RateToFixed : public testing::TestWithParam<RateCase> {};

// The result is 16.16 fixed point, with the whole frames in the upper 16 bits. The fraction is cut
// off and not rounded: 1964113.92 becomes 1964113.
TEST_P(RateToFixed, IsTheExactQuotientRoundedDown) {
    EXPECT_EQ(ExactEditRateToFixed(GetParam().rate), GetParam().fixed);
}

// Covers positive, zero and negative powers of ten. A rate too small for the fraction bits gives 0
// and no error, and 32767 is the largest whole part that fits.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateToFixed,
    testing::Values(RateCase{"R25", {25, 0}, 25u << 16},
                    RateCase{"R2997", {2997, -2}, 1964113},  // 2997 x 65536 / 100 = 1964113.92
                    RateCase{"R23976", {23976, -3}, 1571291},
                    RateCase{"R48000Reduced", {48000, -3}, 48u << 16},
                    RateCase{"R60000Reduced", {60000, -3}, 60u << 16},
                    RateCase{"R5994", {5994, -2}, 3928227},
                    RateCase{"PositivePower", {3, 1}, 30u << 16},
                    RateCase{"Mantissa45000Power1", {45000, -1}, 4500u << 16},
                    // An odd mantissa above 32767 has no exact halving: still exact here.
                    RateCase{"OddLargeMantissa", {29971, -3}, 1964179},
                    RateCase{"HugeNegativePower", {25, -30000}, 0},
                    RateCase{"Zero", {0, 5}, 0},
                    RateCase{"Largest", {32767, 0}, 32767u << 16}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RateToFixed, RaisesWhenTheIntegerPartDoesNotFit) {
    // 32768 is one past the largest whole part, and {4, 4} is 40000. The last one still is about
    // 214748 after its negative power, and a negative rate is refused as well.
    for (const ExactEditRate_t rate :
         {ExactEditRate_t{32768, 0}, ExactEditRate_t{4, 4}, ExactEditRate_t{1, 30000},
          ExactEditRate_t{-25, 0}, ExactEditRate_t{2147483647, -4}}) {
        EXPECT_EQ(qeltest::RaisedCode([&] { ExactEditRateToFixed(rate); }), "CORE_INVALID_VALUE")
            << rate.count << "e" << rate.exponent;
    }
}

TEST(QTFourChar, ComesFromTheCompressionManagerOrIsZero) {
    EXPECT_EQ(MapCompressionToQTFourChar(kDV25PAL, kVideoFormat_PAL, true, kPass), FourCC("dvcp"));
    EXPECT_EQ(MapCompressionToQTFourChar(140, kVideoFormat_NTSC, false, kRef), FourCC("dvc "));
    // The video format takes part in the choice: the last letter here belongs to NTSC.
    EXPECT_EQ(MapCompressionToQTFourChar(kIMX50, kVideoFormat_NTSC, true, kPass), FourCC("mx5n"));
    EXPECT_EQ(MapCompressionToQTFourChar(kXdcamHD422, kVideoFormat_1080i, true, kPass),
              FourCC("xd5c"));
    // The same compression has a code for passthrough just above. Zero means that there is none,
    // and an unknown compression also gives zero without raising.
    EXPECT_EQ(MapCompressionToQTFourChar(kXdcamHD422, kVideoFormat_1080i, true, kRef), 0u);
    EXPECT_EQ(MapCompressionToQTFourChar(kAvcLongG50, kVideoFormat_1080i, true, kPass), 0u);
    EXPECT_EQ(MapCompressionToQTFourChar(999999, kVideoFormat_PAL, true, kPass), 0u);
}

struct ReportCase {
    const char* name;
    const char* message;
    const char* shown;
};

class UnsupportedCodecReport : public testing::TestWithParam<ReportCase> {};

TEST_P(UnsupportedCodecReport, ShowsTheMessageWithTheNameAndCancels) {
    // The answer must be queued before the call, since the dialog comes up inside it. Button 1 is
    // the OK button, the only one, and even that answer ends in an abort.
    qelsim::ScriptDialogAnswer(1);
    // The name of compression 4074 replaces the first "%s" of the message.
    EXPECT_EQ(qeltest::RaisedCode([] { ReportUnsupportedQTCodec(GetParam().message, 4074); }),
              "BASE_USER_ABORT");
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, GetParam().shown);
    EXPECT_EQ(dialogs[0].buttons, "OK");
    EXPECT_EQ(dialogs[0].defaultButton, 1);
    EXPECT_EQ(dialogs[0].icon, 0);
    EXPECT_EQ(dialogs[0].sourceFile, "QTExport");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, UnsupportedCodecReport,
    testing::Values(
        ReportCase{"Rendered",
                   "QuickTime Export using %s codec is not supported.\nPlease, select supported "
                   "codec in Media Creation\\Render tab.",
                   "QuickTime Export using XDCAM HD422 50 1080i 25 codec is not supported.\n"
                   "Please, select supported codec in Media Creation\\Render tab."},
        // Only the one "%s" is replaced: other conversions are text, never read.
        ReportCase{"OtherConversionsStayText", "%d%% of %s at %n%s", "%d%% of XDCAM HD422 50 "
                                                                      "1080i 25 at %n%s"},
        ReportCase{"NoConversion", "Codec not supported.", "Codec not supported."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnsupportedCodecReport, CutsALongTextTo511Bytes) {
    qelsim::ScriptDialogAnswer(1);
    // The cut at 511 bytes falls within the 600 letters, so neither the space nor the name that
    // follows is left in the text.
    const std::string message = std::string(600, 'x') + " %s";
    EXPECT_EQ(qeltest::RaisedCode([&] { ReportUnsupportedQTCodec(message.c_str(), 4074); }),
              "BASE_USER_ABORT");
    ASSERT_EQ(qelsim::Dialogs().size(), 1u);
    EXPECT_EQ(qelsim::Dialogs()[0].text, std::string(511, 'x'));
}

}  // namespace

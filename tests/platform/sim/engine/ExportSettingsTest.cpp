/*
 * Checks what an MPEG export setting tells the simulated encoder: raster, rate, GOP length, bit
 * rate, and profile and level. A setting is built from a compression, a format and an edit rate;
 * SetParameters may then fix an HDV type, and EncoderSettingsForSplicer turns the result into
 * encoder settings, or into nothing when no stream is defined. The console options live in the
 * static s_exportSetting shared by the whole process, so a change made through one command shows
 * in settings built earlier.
 */
#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/MPEGExportSetting.h"
#include "engine/VCInfo.h"
#include "qelsim/Console.h"
#include "qelsim/MediaStream.h"
#include "qelsim/Sim.h"

namespace {

using qelsim::ChromaFormat;

// The type goes into SetParameters; the other fields are the stream expected from it.
struct HdvCase {
    int32_t type;
    int32_t width, height;
    int32_t rateNum, rateDen;
    int32_t gop;
    int32_t bitRate;
};

class HdvTypes : public testing::TestWithParam<HdvCase> {};

TEST_P(HdvTypes, FixTheHdvStream) {
    const HdvCase& c = GetParam();
    // The same 1080i, 25 Hz setting is the start for all types, so the values below have to come
    // from SetParameters: type 1 must still end as 1280 x 720 at 30000/1001.
    MPEGExportSetting setting(4003, kVideoFormat_1080i, ER_25, false);
    setting.SetParameters(c.type);
    const auto s = qelsim::EncoderSettingsForSplicer(setting);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width, c.width);
    EXPECT_EQ(s->height, c.height);
    EXPECT_EQ(s->interlaced, c.height == 1080);
    EXPECT_EQ(s->rateNum, c.rateNum);
    EXPECT_EQ(s->rateDen, c.rateDen);
    EXPECT_EQ(s->gopLength, c.gop);
    // MP@H-14; 1280 x 720 at 59.94 Hz is beyond its sample rate: MP@HL.
    const bool high = c.height == 720 && c.rateNum == 60000;
    // The high digit 4 is the Main profile; the low digit is the level, 4 for High and 6 for High
    // 1440. 1280 x 720 at 50 Hz is 46,080,000 samples a second and stays within the 47,001,600 of
    // High 1440, while 59.94 Hz needs about 55.2 million.
    EXPECT_EQ(s->mpeg2ProfileAndLevel, high ? 0x44 : 0x46);
    EXPECT_EQ(setting.GetVideoBitRate(), c.bitRate);
    EXPECT_EQ(setting.GetGOPLength(), c.gop);
    EXPECT_EQ(setting.GetDestWidth(), c.width);
    EXPECT_EQ(setting.GetDestHeight(), c.height);
    EXPECT_EQ(setting.GetFieldOrder(), 1);
}

INSTANTIATE_TEST_SUITE_P(Types, HdvTypes,
                         testing::Values(HdvCase{1, 1280, 720, 30000, 1001, 6, 19'700'000},
                                         HdvCase{2, 1440, 1080, 25, 1, 12, 25'000'000},
                                         HdvCase{3, 1440, 1080, 30000, 1001, 15, 25'000'000},
                                         HdvCase{4, 1280, 720, 50, 1, 12, 19'700'000},
                                         HdvCase{5, 1280, 720, 25, 1, 6, 19'700'000},
                                         HdvCase{6, 1280, 720, 60000, 1001, 12, 19'700'000}));

TEST(MPEGExportSetting, RefusesUnknownHdvTypes) {
    MPEGExportSetting setting(4029, kVideoFormat_720p, ER_59_940, false);
    // The known types run from 1 to 6, so 7 and 0 are the nearest values outside. The refused
    // calls must leave the type at 0, which keeps the setting without a stream.
    EXPECT_THROW(setting.SetParameters(7), XError);
    EXPECT_THROW(setting.SetParameters(0), XError);
    EXPECT_EQ(setting.GetHDVType(), 0);
    // An HDV project code names no stream before SetParameters.
    EXPECT_FALSE(qelsim::EncoderSettingsForSplicer(setting));
    EXPECT_EQ(setting.GetVideoBitRate(), 0);
    EXPECT_EQ(setting.GetDestWidth(), 0);
    EXPECT_EQ(setting.GetFieldOrder(), 0);
}

TEST(MPEGExportSetting, WithoutHdvTypeTheCompressionDecides) {
    const MPEGExportSetting setting(4074, kVideoFormat_1080i, ER_25, true);
    EXPECT_EQ(setting.GetVCID(), 4074u);
    EXPECT_TRUE(setting.ForceReencode());
    const auto s = qelsim::EncoderSettingsForSplicer(setting);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->chroma, ChromaFormat::k422);
    EXPECT_EQ(s->width, 1920);
    EXPECT_EQ(setting.GetVideoBitRate(), 50'000'000);
    EXPECT_EQ(setting.GetGOPLength(), 12);
}

// Time code of the GOP headers: drop flag, hours, minutes, seconds, pictures.
std::string GopTimecode(const std::vector<uint8_t>& bytes) {
    // A header needs eight bytes: the start code 00 00 01 B8 and four of time code. Adding to i
    // instead of subtracting from the size avoids unsigned wrap-around when fewer than eight bytes
    // are given.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1 || bytes[i + 3] != 0xB8)
            continue;
        // From the top, the word holds the drop flag (1 bit), hours (5), minutes (6), a marker
        // bit, seconds (6) and pictures (6). The marker is bit 19, which is why the seconds are
        // shifted by 13 and masked to six bits. 0x84080680 reads as 01:00:00;13.
        const uint32_t v = (uint32_t(bytes[i + 4]) << 24) | (uint32_t(bytes[i + 5]) << 16) |
                           (uint32_t(bytes[i + 6]) << 8) | bytes[i + 7];
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u%c%02u", (v >> 26) & 31, (v >> 20) & 63,
                      (v >> 13) & 63, (v >> 31) ? ';' : ':', (v >> 7) & 63);
        return text;
    }
    // No GOP header found: the empty text then fails the comparison in the test.
    return {};
}

TEST(MPEGExportSetting, StartingTimeCodeCountsOnInTheGopHeaders) {
    MPEGExportSetting setting(4003, kVideoFormat_1080i, ER_29_97, false);
    setting.SetParameters(MPEGExportSetting::kHDV1080i2997);
    setting.SetStartingTimeCode(TCConstruct(1, 0, 0, 0, 30, true));
    auto s = qelsim::EncoderSettingsForSplicer(setting);
    ASSERT_TRUE(s);
    s->width = 352;  // the time code does not depend on the raster; keep it quick
    s->height = 240;
    qelsim::VideoEncoder encoder(*s);
    std::vector<std::string> codes;
    for (int f = 0; f < 16; ++f) {
        for (const auto& p : encoder.EncodeGenerated(1, f)) {
            if (p.gopStart) codes.push_back(GopTimecode(p.bytes));
        }
    }
    // The encoder holds pictures back to reorder them, so packets may still be waiting after the
    // last input; without the flush a GOP start could be missed.
    for (const auto& p : encoder.Flush()) {
        if (p.gopStart) codes.push_back(GopTimecode(p.bytes));
    }
    // A GOP's time code is that of its first picture in display order: the
    // second (open) GOP begins with the two B pictures before its I picture.
    EXPECT_EQ(codes, (std::vector<std::string>{"01:00:00;00", "01:00:00;13"}));
}

TEST(MPEGExportSetting, ConsoleCommandsSetTheProcessWideOptions) {
    const MPEGExportSetting setting(4003, kVideoFormat_1080i, ER_25, false);
    ASSERT_TRUE(qelsim::EncoderSettingsForSplicer(setting)->vbvBits > 0);

    // Each of these words toggles its option: observeVBV goes from true to false, and "verbose"
    // goes on here and off again when it is repeated below.
    MPEGExportSetting::MpegExportOptions({"VBV"});
    MPEGExportSetting::MpegExportOptions({"verbose"});
    EXPECT_FALSE(MPEGExportSetting::s_exportSetting.observeVBV);
    EXPECT_TRUE(MPEGExportSetting::s_exportSetting.verbose);
    // The setting was built before the command, yet its VBV size is now 0: the shared options are
    // read when the encoder settings are made, not in the constructor.
    EXPECT_EQ(qelsim::EncoderSettingsForSplicer(setting)->vbvBits, 0);
    MPEGExportSetting::MpegExportOptions({"verbose"});
    EXPECT_FALSE(MPEGExportSetting::s_exportSetting.verbose);

    // The three words set the quality override, the quality and the scene detection, in this
    // order.
    MPEGExportSetting::StavroOptions({"true", "7", "yes"});
    EXPECT_TRUE(MPEGExportSetting::s_exportSetting.overrideQuality);
    EXPECT_EQ(MPEGExportSetting::s_exportSetting.quality, 7u);
    EXPECT_TRUE(qelsim::EncoderSettingsForSplicer(setting)->sceneDetection);

    // Bad words change nothing and say why.
    const auto before = qelsim::ConsolePrints().size();
    MPEGExportSetting::MpegExportOptions({"loud"});
    MPEGExportSetting::StavroOptions({"maybe", "7", "yes"});
    MPEGExportSetting::StavroOptions({"true", "-1", "yes"});
    // One line is printed for each of the three refused commands.
    EXPECT_EQ(qelsim::ConsolePrints().size(), before + 3);
    EXPECT_EQ(MPEGExportSetting::s_exportSetting.quality, 7u);
}

TEST(MPEGExportSetting, TheResetRestoresTheDefaultOptions) {
    // A reference to the static object, so the reads after the reset see the restored values and
    // not a copy.
    MPEGExportSetting::ExportOptions& options = MPEGExportSetting::s_exportSetting;
    options.observeVBV = false;
    options.overrideQuality = true;
    options.quality = 3;
    qelsim::ResetAll();
    EXPECT_TRUE(options.observeVBV);
    EXPECT_FALSE(options.overrideQuality);
    // Compared with a fresh object, so the test does not repeat the default number.
    EXPECT_EQ(options.quality, MPEGExportSetting::ExportOptions{}.quality);
}

TEST(MPEGExportSetting, ProfileAndLevelIdentification) {
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_Main, 4), 0x44);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_Main, 6), 0x46);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_Main, 8), 0x48);
    // The 4:2:2 codes are not profile and level digits side by side: levels 4 and 8 give 0x82 and
    // 0x85. A pair without a code, such as 4:2:2 at level 6, gives 0.
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_422, 4), 0x82);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_422, 8), 0x85);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_422, 6), 0);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(kVCProfile_Main, 5), 0);
    EXPECT_EQ(MPEGExportSetting::GetProfileLevelIdentification(0, 4), 0);

    // Of a compression: what its stream carries.
    EXPECT_EQ(
        MPEGExportSetting::GetProfileLevelIdentification(*VCInfo::Get(4003, kVideoFormat_1080i)),
        0x46);
    EXPECT_EQ(
        MPEGExportSetting::GetProfileLevelIdentification(*VCInfo::Get(4074, kVideoFormat_1080i)),
        0x82);
    EXPECT_EQ(
        MPEGExportSetting::GetProfileLevelIdentification(*VCInfo::Get(4045, kVideoFormat_1080p)),
        0x44);
    // A compression without such an identification answers 0 as well, the same as an unknown pair.
    EXPECT_EQ(
        MPEGExportSetting::GetProfileLevelIdentification(*VCInfo::Get(140, kVideoFormat_NTSC)), 0);
}

}  // namespace

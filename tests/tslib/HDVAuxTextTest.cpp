/*
 * Checks, character for character, the text made from aux, camera, shutter and DVPK values. The
 * tests fill records by hand, or write a pack and parse it back, and format them into a buffer of
 * the caller's. Values that are missing or invalid still give S_OK and a text that says so, while
 * a null or zero-sized buffer gives E_INVALIDARG. Some formatters are run for both char and
 * char16_t.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tslib/HDVAux.h"
#include "tslib/HDVAuxRead.h"
#include "tslib/HDVAuxText.h"

using namespace NS_ParseTS3;

namespace {

// Sends the fields through WriteAuxVPack and ParseAuxVPack, so the text is made from a record the
// parser filled. The checks are EXPECT because ASSERT needs a function that returns void.
AuxVRecord Record(uint32_t family) {
    AuxVPackFields in;
    InitAuxVPackFields(&in, family);
    in.PictureKind = AuxVPicture::I;
    in.V9 = 19;
    in.TTCHours = 1, in.TTCMinutes = 2, in.TTCSeconds = 3, in.TTCFrames = 4;
    in.RecDateDay = 31, in.RecDateMonth = 12, in.RecDateYear = 26, in.RecDateWeekday = 4;
    in.RecTimeHours = 23, in.RecTimeMinutes = 59, in.RecTimeSeconds = 58, in.RecTimeFrames = 99;
    std::vector<uint8_t> pack(kAuxVPackBytes);
    uint32_t written = 0;
    EXPECT_TRUE(WriteAuxVPack(pack.data(), kAuxVPackBytes, &written, &in));
    AuxVRecord r{};
    EXPECT_EQ(ParseAuxVPack(&r, pack.data(), kAuxVPackBytes), S_OK);
    return r;
}

TEST(AuxText, RecordsInNarrowAndWideForms) {
    const AuxVRecord r = Record(1);
    char text[512];
    ASSERT_EQ(AuxVRecordText(r, text, sizeof text, "|"), S_OK);
    const std::string want =
        "TTC: 01:02:03:04 (DF=YES)|REC DATE: d.m.y=31.12.0026 timezone=00 weekday=04 (DS=YES) "
        "(TM=YES)|REC TIME: 23:59:58:??|DataH=I-Frame|HeaderSize=19|";
    EXPECT_EQ(std::string(text), want);
    char16_t wide[512];
    ASSERT_EQ(AuxVRecordText(r, wide, 512, u"|"), S_OK);
    // The expected text is plain ASCII, so widening it character by character gives the char16_t
    // form.
    EXPECT_EQ(std::u16string(wide), std::u16string(want.begin(), want.end()));
    char small[10];
    // Ten bytes hold nine characters and the terminator. Cutting the text is not an error.
    ASSERT_EQ(AuxVRecordText(r, small, sizeof small, "|"), S_OK);
    EXPECT_EQ(std::string(small), "TTC: 01:0");  // cut, terminated
    EXPECT_EQ(AuxVRecordText(r, static_cast<char*>(nullptr), 10, "|"), E_INVALIDARG);
    // A zeroed record gives one word, without labels or separator.
    AuxVRecord invalid{};
    ASSERT_EQ(AuxVRecordText(invalid, text, sizeof text, "|"), S_OK);
    EXPECT_EQ(std::string(text), "INVALID");
    EXPECT_STREQ(AuxVPictureKindName(invalid), "INVALID VFP");

    AuxARecord a{1, 0, 2, 15, 258, 0};
    ASSERT_EQ(AuxARecordText(a, text, sizeof text, ", "), S_OK);
    EXPECT_EQ(std::string(text),
              "No of AudioMuteFrames: 2, Number of AAU=15, AudioCompensation=258, ");
}

TEST(AuxText, CameraShutterAndRateTexts) {
    CameraPack1Values c1{4, 1, 7, 0, 25, 0, 0x4D};
    char text[512];
    ASSERT_EQ(CameraPack1Text(c1, text, sizeof text, "; "), S_OK);
    EXPECT_EQ(
        std::string(text),
        "Iris postion: F=8.8 (25); AE Mode: Manual; AGC: -3 dB; WB Mode: Hold; White Balance: "
        "invalid; Focus Mode: AutomaticFocus; Focus: 190 cm; ");
    CameraPack2Values c2{1, 0, 62, 1, 1, 0x2B, 1, 25};
    ASSERT_EQ(CameraPack2Text(c2, text, sizeof text, "; "), S_OK);
    EXPECT_EQ(
        std::string(text),
        "V-Panning: 1 line-per-field; V-Panning-Direction: vertical-scanning-direction; "
        "H-Panning: >122 pixels-per-field; H-Panning-Direction: "
        "opposite-to-horizontal-scanning-direction; Focal length: 430 mm; Electronic Zoom: ON; "
        "E-Zoom-Factor: 2.5; Image Stabilizer:ON; ");
    ASSERT_EQ(ShutterText(625, text, sizeof text, ""), S_OK);
    EXPECT_EQ(std::string(text), "Shutterspeed: 625 40.000000ms (1/25)");
    // The milliseconds follow from the rounded denominator: 1/156 s is 6.410256 ms. With 625 as
    // 1/25 s, 100 would be 6.4 ms exactly.
    ASSERT_EQ(ShutterText(100, text, sizeof text, ""), S_OK);
    EXPECT_EQ(std::string(text), "Shutterspeed: 100 6.410256ms (1/156)");
    // The separator still follows when there is no value to show.
    ASSERT_EQ(ShutterText(0x7FFF, text, sizeof text, "."), S_OK);
    EXPECT_EQ(std::string(text), "Shutterspeed: No info.");
    uint32_t d = 0;
    EXPECT_TRUE(ShutterDenominator(262, 2, &d));
    EXPECT_EQ(d, 60u);
    EXPECT_FALSE(ShutterDenominator(4200, 1, &d));
    EXPECT_FALSE(ShutterDenominator(625, 3, &d));
    ASSERT_EQ(ImagingFrameRateText(0xFD, text, sizeof text), S_OK);
    EXPECT_EQ(std::string(text), "Imaging Frame Rate: 25P\r\n");
    // An unknown code is reported in the text and not in the result, so callers can't tell it from
    // S_OK alone.
    ASSERT_EQ(ImagingFrameRateText(0xFC, text, sizeof text), S_OK);
    EXPECT_EQ(std::string(text), "Imaging Frame Rate: <invalid>\r\n");
    EXPECT_EQ(ImagingFrameRateText(0xFD, text, 0), E_INVALIDARG);
}

TEST(AuxText, DvpkAndEmbeddedTexts) {
    DVPKRecord r{};
    EXPECT_EQ(DVPKRecordText(r, nullptr, 0, "|"), E_INVALIDARG);
    char text[256];
    ASSERT_EQ(DVPKRecordText(r, text, sizeof text, "|"), S_OK);
    EXPECT_EQ(std::string(text), "Timecode: <invalid>|REC DATE: <invalid>|REC TIME: <invalid>|");
    // Packed decimal, lowest unit first, with flags in the upper bits. In the date, 0xF1 masked to
    // 0x31 is day 31, and 0x92 holds week 4 in its top three bits and month 12 below. In the time
    // code, 0x52 is frame 12 plus the drop-frame bit 0x40.
    const uint8_t date[4] = {0x09, 0xF1, 0x92, 0x26}, time[4] = {0xFF, 0xD8, 0x87, 0xE3},
                  tc[4] = {0x52, 0x34, 0x56, 0x12};
    std::copy(date, date + 4, r.RecDate);
    std::copy(time, time + 4, r.RecTime);
    std::copy(tc, tc + 4, r.TimeCode);
    r.HasBinaryGroup = 1;
    r.Presence = 7;
    ASSERT_EQ(DVPKRecordText(r, text, sizeof text, "|"), S_OK);
    EXPECT_EQ(std::string(text),
              "TIMECODE: 12:56:34:12 (DF)|REC DATE: 12/31/26 (TZ=9 week=4)|REC TIME: 23:07:58:??|");

    EmbeddedPackRecord e{};
    e.Mask = EmbeddedPack::RecDate | EmbeddedPack::RecTime;
    std::copy(date, date + 4, e.RecDate);
    std::copy(time, time + 4, e.RecTime);
    // "12/31/26" and its terminator need nine units. The char form still loses its last character
    // here, while the char16_t form of the same size holds the whole date.
    char narrow[9];
    ASSERT_EQ(EmbeddedRecDateText(e, narrow, sizeof narrow), S_OK);
    EXPECT_EQ(std::string(narrow), "12/31/2");  // one character kept back
    char16_t wide[9];
    ASSERT_EQ(EmbeddedRecDateText(e, wide, 9), S_OK);
    EXPECT_EQ(std::u16string(wide), u"12/31/26");
    ASSERT_EQ(EmbeddedRecTimeText(e, text, sizeof text), S_OK);
    EXPECT_EQ(std::string(text), "23:07:58:??");
    // RecTime keeps its bytes, so this shows that the mask decides whether the time counts as
    // present.
    e.Mask = 0;
    ASSERT_EQ(EmbeddedRecTimeText(e, text, sizeof text), S_OK);
    EXPECT_EQ(std::string(text), "<invalid>");
}

}  // namespace

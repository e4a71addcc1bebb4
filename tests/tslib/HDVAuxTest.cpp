/*
 * Pins down the byte layout of the HDV auxiliary packs and the arithmetic around them. Field
 * structures start from defaults or samples, single fields are changed, and the written bytes are
 * compared with packs spelled out by hand. The time code and date tests convert in both
 * directions, over whole ranges where that is practical, so an error in either direction shows up.
 * The last part checks which video sequences and audio headers count as HDV, using encoded
 * pictures for the tables and hand-filled values for the limits.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TSStreams.h"
#include "tslib/HDVAux.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/MpegAudio.h"

using namespace NS_ParseTS3;
using tstest::Bytes;

namespace {

Bytes Fill(Bytes b, size_t n, uint8_t v) {
    b.resize(b.size() + n, v);
    return b;
}

// The 0xAA fill makes a byte that the writer skips differ from the expected pack, instead of
// passing as a zero that happened to be there.
template <typename Fields>
Bytes Pack(bool (*write)(uint8_t*, uint32_t, uint32_t*, const Fields*), uint32_t size,
           const Fields& f) {
    Bytes out(size, 0xAA);
    uint32_t written = 0;
    EXPECT_TRUE(write(out.data(), size, &written, &f));
    EXPECT_EQ(written, size);
    return out;
}

Bytes APack(const AuxAPackFields& f) { return Pack(WriteAuxAPack, kAuxAPackBytes, f); }
Bytes VPack(const AuxVPackFields& f) { return Pack(WriteAuxVPack, kAuxVPackBytes, f); }

AuxAPackFields DefaultA() {
    AuxAPackFields f;
    InitAuxAPackFields(&f);
    return f;
}

AuxVPackFields DefaultV(uint32_t family) {
    AuxVPackFields f;
    InitAuxVPackFields(&f, family);
    return f;
}

// Multi-byte values go out low byte first: of Counter 0xAB123456 the bytes 56 34 12 remain.
// MuteFrames 2 and AAUCount 3 share one byte as 0x23. A15Flag 1 adds 0x80 to the value 5, giving
// 0x85, while any other flag value tested drops the value too.
TEST(AuxAPack, DefaultsAndSetFieldsLandOnTheirBytes) {
    AuxAPackFields set = DefaultA();
    set.Counter = 0xAB123456;  // only the low 24 bits are written
    set.MuteFrames = 2;
    set.AAUCount = 3;
    set.PTS = 0xFF123456789AULL;  // low 40 bits
    set.AudioCompensation = 0xBEEF;
    set.A15Flag = 1;
    set.A15Value = 0x05;
    set.A16High = 3;
    set.A16NotSet = 1;
    AuxAPackFields flagNotOne = DefaultA();
    flagNotOne.A15Flag = 2;
    flagNotOne.A15Value = 0x05;

    const struct {
        const char* name;
        AuxAPackFields fields;
        Bytes expected;
    } cases[] = {
        {"defaults",
         DefaultA(),
         {0x40, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0xE1, 0x20, 0x00, 0x20}},
        {"set",
         set,
         {0x40, 0x0F, 0x56, 0x34, 0x12, 0x23, 0x9A, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xE1, 0x20,
          0x85, 0xC0}},
        {"A15 flag other than 1",
         flagNotOne,
         {0x40, 0x0F, 0, 0, 0, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0xE1, 0x20, 0x00, 0x20}},
    };
    for (const auto& c : cases) EXPECT_EQ(APack(c.fields), c.expected) << c.name;
}

TEST(AuxVPack, FamilyDefaultsAreTheHdvPacks) {
    const Bytes family1 = Fill(
        {0x44, 0x39, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
         0x04, 0x00, 0xA0, 0x05, 0x38, 0x04, 0x34, 0x24, 0xF4, 0x00, 0xC0, 0x01, 0x46, 0x04, 0x7B,
         0x07, 0xC0, 0x80, 0x80, 0xC0, 0xC0, 0xC0, 0x00, 0x00, 0xC0, 0x80, 0x80, 0xC0, 0x00},
        15, 0xFF);
    EXPECT_EQ(VPack(DefaultV(1)), family1);
    // 25 Hz: V15Low 3, frame_rate_code 3, N = 12; family 2 only V15Low 1.
    Bytes family0 = family1;
    family0[15] = 0x03;
    family0[21] = 0x33;
    // N sits above the three bits of M, so 12 and 3 give 0x63, where family 1 has 0x7B for 15 and
    // 3.
    family0[29] = 12 << 3 | 3;
    EXPECT_EQ(VPack(DefaultV(0)), family0);
    Bytes family2 = family0;
    family2[15] = 0x01;
    EXPECT_EQ(VPack(DefaultV(2)), family2);
}

// Values are chosen so that neighbours sharing a byte can be told apart, and some are too wide, to
// show the cut. HorizontalSize 0x1780 keeps 0x780 and becomes 80 07. AspectRatio 2 and
// FrameRateCode 7 make 0x27, Profile 4 and Level 8 make 0x48. Time values are BCD with extra bits
// on top: 59 minutes is 0x59 with 0x80, or 0xD9.
TEST(AuxVPack, FieldsAndTimeRecordsLandOnTheirBytes) {
    AuxVPackFields f = DefaultV(1);
    f.Counter = 0x01020304;
    f.V5 = 3;
    f.PictureKind = 0x11;  // 4 bits
    f.V7 = 0x1234;
    f.V9 = 0x55;
    f.PTS = 0x0102030405ULL;
    f.V15Bit7 = 1;
    f.V15Bit6 = 2;  // counts only when 1
    f.V15Bit5 = 1;
    f.V16 = 0x66;
    f.HorizontalSize = 0x1780;  // 12 bits
    f.VerticalSize = 720;
    f.AspectRatio = 2;
    f.FrameRateCode = 7;
    f.BitRateValue = 0x00ABCDEF;
    f.VBVSize = 0x0102;
    f.Profile = 4;
    f.Level = 8;
    f.V28High = 0x3F;  // ((0x3F << 2 | 2) << 2) cut to 8 bits
    f.V28Low = 2;
    f.GOPN = 6;
    f.GOPM = 1;
    f.TTCFrames = 4, f.TTCSeconds = 3, f.TTCMinutes = 59, f.TTCHours = 40;  // hours out of range
    f.TTCDropFrame = 0;
    f.RecDateTimeZone = 9, f.RecDateDay = 31, f.RecDateMonth = 12, f.RecDateYear = 26;
    // DS and TM go into bits 7 and 6 as they are here, so 0 and 1 with zone 9 give 0x49. A DVPK
    // date pack inverts both bits and reaches the same 0x49 from DS 1 and TM 0.
    f.RecDateWeekday = 4, f.DS = 0, f.TM = 1;
    f.RecTimeFrames = 29, f.RecTimeSeconds = 58, f.RecTimeMinutes = 7, f.RecTimeHours = 23;
    // The three fields join as 2 << 6, 0x20 and 0x10, which makes the 0xB0 before the tail packs.
    f.V43High = 2, f.V43Bit5 = 1, f.V43Bit4 = 1;
    for (int i = 0; i < 15; ++i) f.TailPacks[i] = uint8_t(i);
    Bytes expected = {0x44, 0x39, 0x04, 0x03, 0x02, 0x03, 0x01, 0x34, 0x12, 0x55, 0x05, 0x04, 0x03,
                      0x02, 0x01, 0xA4, 0x66, 0x80, 0x07, 0xD0, 0x02, 0x27, 0xEF, 0xCD, 0xAB, 0x02,
                      0x01, 0x48, 0xF8, 0x31, 0x07,
                      // TTC 40:59:03:04, hours written as 0xFF
                      0x84, 0x83, 0xD9, 0xFF,
                      // REC DATE Thu 31.12.26, zone 9
                      0x49, 0xF1, 0x92, 0x26,
                      // REC TIME 23:07:58:29
                      0xE9, 0xD8, 0x87, 0xE3, 0xB0};
    for (int i = 0; i < 15; ++i) expected.push_back(uint8_t(i));
    EXPECT_EQ(VPack(f), expected);

    // Absent records are four 0xFF bytes each, and their bits leave byte 30.
    const struct {
        uint8_t ttc, date, time, flags;
    } presence[] = {{0, 1, 1, 0x06}, {1, 0, 1, 0x05}, {1, 1, 0, 0x03}, {0, 0, 0, 0x00}};
    // Byte 30 has bit 0 for TTC, bit 1 for REC DATE and bit 2 for REC TIME. An absent record keeps
    // its place in the pack, so later offsets do not move; without TTC, bytes 31 to 34 are filled
    // and the flags become 0x06.
    for (const auto& p : presence) {
        AuxVPackFields g = f;
        g.TTCPresent = p.ttc, g.RecDatePresent = p.date, g.RecTimePresent = p.time;
        Bytes want = expected;
        want[30] = p.flags;
        if (!p.ttc) std::fill(want.begin() + 31, want.begin() + 35, 0xFF);
        if (!p.date) std::fill(want.begin() + 35, want.begin() + 39, 0xFF);
        if (!p.time) std::fill(want.begin() + 39, want.begin() + 43, 0xFF);
        EXPECT_EQ(VPack(g), want) << int(p.flags);
    }
}

TEST(AuxPacks, ShortBuffersAndNullFieldsWriteNothing) {
    Bytes out(kAuxVPackBytes, 0xAA);
    // Starting from 99 shows that a refused call sets the length to zero and does not just leave
    // it alone.
    uint32_t written = 99;
    const AuxAPackFields a = DefaultA();
    const AuxVPackFields v = DefaultV(1);
    EXPECT_FALSE(WriteAuxAPack(out.data(), kAuxAPackBytes - 1, &written, &a));
    EXPECT_EQ(written, 0u);
    written = 99;
    EXPECT_FALSE(WriteAuxAPack(out.data(), kAuxAPackBytes, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(WriteAuxAPack(nullptr, kAuxAPackBytes, &written, &a));
    written = 99;
    EXPECT_FALSE(WriteAuxVPack(out.data(), kAuxVPackBytes - 1, &written, &v));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(WriteAuxVPack(out.data(), kAuxVPackBytes, &written, nullptr));
    EXPECT_FALSE(WriteAuxVPack(nullptr, kAuxVPackBytes, &written, &v));
    EXPECT_EQ(out, Bytes(kAuxVPackBytes, 0xAA));
}

DVPKFields SampleDVPK(uint8_t mask) {
    DVPKFields f{};
    f.Flags = 0x07;
    f.PackMask = mask;
    f.SourceBytes[0] = 0x12;
    f.SourceBytes[1] = 0x34;
    f.SourceFlag = 1;
    f.Date = RecDate{1, 0, 9, 31, 4, 12, 26};
    f.Time = RecTime{29, 58, 7, 23};
    f.TCFrames = 12, f.TCSeconds = 34, f.TCMinutes = 56, f.TCHours = 12, f.TCDropFrame = 1;
    return f;
}

TEST(DVPKPackList, PacksFollowTheMaskInOrder) {
    const Bytes head = {'D', 'V', 'P', 'K', 0xFF};  // 0x80 | 0x5F | 0x20
    const Bytes source = {0x90, 0x12, 0x34, 0x04, 0xFF};
    const Bytes control = {0x91, 0xE3, 0xCC, 0x6C, 0xFF};
    const Bytes date = {0x92, 0x49, 0xF1, 0x92,
                        0x26};  // DS set clears bit 7, TM clear sets bit 6; zone 9
    const Bytes time = {0x93, 0xE9, 0xD8, 0x87, 0xE3};
    // One mask bit brings two packs here, the time code and an all-zero 0x14, so this part is 10
    // bytes long. Drop frame adds 0x40 to the BCD frames: 12 becomes 0x52.
    const Bytes tc = {0x13, 0x52, 0x34, 0x56, 0x12, 0x14, 0x00, 0x00, 0x00, 0x00};
    for (uint8_t mask = 0; mask < 0x20; ++mask) {
        Bytes want = head;
        const Bytes* parts[] = {&source, &control, &date, &time, &tc};
        for (int bit = 0; bit < 5; ++bit)
            if (mask & (1 << bit)) want.insert(want.end(), parts[bit]->begin(), parts[bit]->end());
        const DVPKFields f = SampleDVPK(mask);
        uint32_t length = 0;
        // A null buffer asks for the length alone and succeeds even with a size of 0, so a caller
        // can size the buffer first.
        ASSERT_TRUE(WriteDVPKPackList(nullptr, 0, &length, &f));
        EXPECT_EQ(length, want.size()) << int(mask);
        // Four spare bytes lie behind the size that the writer is told, so that a write past it
        // can be seen.
        Bytes out(want.size() + 4, 0xAA);
        uint32_t written = 0;
        ASSERT_TRUE(WriteDVPKPackList(out.data(), uint32_t(want.size()), &written, &f));
        EXPECT_EQ(written, want.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), want) << int(mask);
        EXPECT_EQ(out[written], 0xAA);  // nothing past the length
        written = 99;
        EXPECT_FALSE(WriteDVPKPackList(out.data(), uint32_t(want.size() - 1), &written, &f));
        EXPECT_EQ(written, 0u);
    }
}

// The flags appear in reverse order at the top of the byte: 1 sets 0x80, 2 sets 0x40 and 4 sets
// 0x20. The low five bits are ones in each case, so flags 6 give 0x40 + 0x20 + 0x1F = 0x7F.
TEST(DVPKPackList, HeaderFlagsAndOutOfRangeValuesTakeTheirFills) {
    const struct {
        uint8_t flags, byte;
    } heads[] = {{0, 0x1F}, {1, 0x9F}, {2, 0x5F}, {4, 0x3F}, {6, 0x7F}};
    for (const auto& h : heads) {
        DVPKFields f = SampleDVPK(0);
        f.Flags = h.flags;
        Bytes out(5);
        uint32_t written = 0;
        ASSERT_TRUE(WriteDVPKPackList(out.data(), 5, &written, &f));
        EXPECT_EQ(out[4], h.byte) << int(h.flags);
    }
    DVPKFields f =
        SampleDVPK(DVPKPack::Source | DVPKPack::RecDate | DVPKPack::RecTime | DVPKPack::TimeCode);
    f.SourceFlag = 0;
    // Each value that is out of range fills its own bits with ones and leaves its neighbours
    // alone. Zone 24 becomes 0x3F, to which DS 0 adds 0x80 and TM 1 adds nothing, giving 0xBF.
    // Time code frames of 40 likewise give 0x3F, with the drop frame bit still clear.
    f.Date = RecDate{0, 1, 24, 0, 9, 13, 100};
    f.Time = RecTime{40, 80, 80, 40};
    f.TCFrames = 40, f.TCSeconds = 80, f.TCMinutes = 80, f.TCHours = 40, f.TCDropFrame = 0;
    const Bytes want = {'D',  'V',  'P',  'K',  0xFF, 0x90, 0x12, 0x34, 0x24, 0xFF,
                        0x92, 0xBF, 0xFF, 0xFF, 0xFF, 0x93, 0xFF, 0xFF, 0xFF, 0xFF,
                        0x13, 0x3F, 0x7F, 0x7F, 0x3F, 0x14, 0x00, 0x00, 0x00, 0x00};
    Bytes out(want.size());
    uint32_t written = 0;
    ASSERT_TRUE(WriteDVPKPackList(out.data(), uint32_t(out.size()), &written, &f));
    EXPECT_EQ(out, want);
    EXPECT_FALSE(WriteDVPKPackList(out.data(), uint32_t(out.size()), &written, nullptr));
}

// Modes 3 and 5 skip labels 00 and 01 at the start of a minute, except in each tenth minute for
// mode 3 and each fourth for mode 5. So 0:01:00:02 in mode 3 is 1800 + 2 - 2 = 1800, and four
// minutes in mode 5 are 4 * 1440 - 3 * 2 = 5754. Unknown mode 6 counts as 0.
TEST(TimeCode, LabelsAndCountsOfTheFiveModes) {
    const struct {
        uint32_t days, h, m, s, f, mode, count;
    } cases[] = {
        {0, 0, 1, 0, 2, 3, 1800},        {0, 0, 0, 59, 29, 3, 1799},
        {0, 0, 10, 0, 0, 3, 17982},      {0, 1, 0, 0, 0, 3, 107892},
        {0, 23, 59, 59, 24, 1, 2159999}, {0, 23, 59, 59, 29, 2, 2591999},
        {0, 23, 59, 59, 23, 4, 2073599}, {0, 0, 1, 0, 2, 5, 1440},
        {0, 0, 4, 0, 0, 5, 5754},        {0, 23, 59, 59, 29, 3, 2589407},
        {0, 23, 59, 59, 23, 5, 2071439}, {1, 0, 0, 0, 0, 1, 2160000},
        {0, 1, 2, 3, 4, 1, 93079},       {0, 0, 0, 0, 0, 6, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeCodeToFrames(c.days, c.h, c.m, c.s, c.f, c.mode), c.count)
            << c.h << ":" << c.m << ":" << c.s << ":" << c.f << " mode " << c.mode;

    // Counts of a day or more wrap to the start of a day: 2589408 is a full day in mode 3, so 1800
    // frames beyond it carry the same label as 1800 itself.
    const struct {
        uint32_t count, mode, h, m, s, f;
    } labels[] = {
        {1799, 3, 0, 0, 59, 29},  {1800, 3, 0, 1, 0, 2},        {17982, 3, 0, 10, 0, 0},
        {2160000, 1, 0, 0, 0, 0}, {2159999, 1, 23, 59, 59, 24}, {1439, 5, 0, 0, 59, 23},
        {1440, 5, 0, 1, 0, 2},    {5754, 5, 0, 4, 0, 0},        {2589408 + 1800, 3, 0, 1, 0, 2},
    };
    for (const auto& l : labels) {
        uint32_t h = 99, m = 99, s = 99, f = 99;
        ASSERT_TRUE(FramesToTimeCode(l.count, l.mode, &h, &m, &s, &f));
        EXPECT_EQ((std::vector<uint32_t>{h, m, s, f}), (std::vector<uint32_t>{l.h, l.m, l.s, l.f}))
            << l.count << " mode " << l.mode;
    }
    // The sevens must survive, as a refused mode leaves the outputs untouched.
    uint32_t h = 7, m = 7, s = 7, f = 7;
    EXPECT_FALSE(FramesToTimeCode(100, 0, &h, &m, &s, &f));
    EXPECT_FALSE(FramesToTimeCode(100, 6, &h, &m, &s, &f));
    EXPECT_EQ((std::vector<uint32_t>{h, m, s, f}), (std::vector<uint32_t>{7, 7, 7, 7}));
    EXPECT_FALSE(FramesToTimeCode(100, 1, nullptr, &m, &s, &f));
}

// Goes through all frames of a day in each mode. The round trip alone would not notice a label
// that should have been skipped, so the dropped ones are ruled out separately: second 0, frame 0
// or 1, in a minute that is no multiple of dropEvery.
TEST(TimeCode, EveryCountOfADayRoundTripsThroughALegalLabel) {
    const struct {
        uint32_t mode, fps, perDay, dropEvery;  // dropEvery 0: no labels dropped
    } modes[] = {{1, 25, 2160000, 0},
                 {2, 30, 2592000, 0},
                 {3, 30, 2589408, 10},
                 {4, 24, 2073600, 0},
                 {5, 24, 2071440, 4}};
    for (const auto& md : modes) {
        uint32_t h, m, s, f;
        for (uint32_t c = 0; c < md.perDay; ++c) {
            ASSERT_TRUE(FramesToTimeCode(c, md.mode, &h, &m, &s, &f));
            ASSERT_TRUE(h < 24 && m < 60 && s < 60 && f < md.fps) << c;
            if (md.dropEvery) {
                ASSERT_FALSE(s == 0 && f < 2 && m % md.dropEvery != 0) << c;
            }
            ASSERT_EQ(TimeCodeToFrames(0, h, m, s, f, md.mode), c) << "mode " << md.mode;
        }
    }
}

// Weekday is left at 0 whatever the date, so tests that care about it set it or work it out.
RecDate Date(uint8_t day, uint8_t month, uint8_t year) {
    return RecDate{1, 1, 0, day, 0, month, year};
}

// The numbers count days with 1 January 1900 as 0: 1 January 2000 is 100 * 365 + 24 leap days =
// 36524. Two-digit years from 90 belong to the 1900s and those up to 89 to the 2000s, hence the
// loop's limits. Weekdays run from Monday as 1 to Saturday as 6, with Sunday as 0.
TEST(RecDateTime, DayNumbersFollowTheJulianDayAndRoundTrip) {
    const struct {
        RecDate date;
        int32_t dayNumber;
        uint8_t weekday;
    } cases[] = {
        {Date(1, 1, 90), 32872, 1},    // Monday 1 Jan 1990
        {Date(1, 1, 0), 36524, 6},     // Saturday 1 Jan 2000
        {Date(29, 2, 0), 36583, 2},    // Tuesday 29 Feb 2000
        {Date(31, 12, 26), 46385, 4},  // Thursday 31 Dec 2026
        {Date(31, 12, 89), 69396, 6},  // the last two-digit year: 2089
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToDayNumber(c.date), c.dayNumber);
        EXPECT_EQ(Weekday(c.date), c.weekday);
    }
    for (int32_t n = 32872; n <= 69396; ++n) {
        // DS and TimeZone start with values of their own because the conversion must set the day,
        // month, year and weekday and leave these two as they were.
        RecDate d{1, 0, 9, 0, 0, 0, 0};
        DayNumberToDate(n, &d);
        ASSERT_TRUE(IsDateValid(d)) << n;
        ASSERT_EQ(DateToDayNumber(d), n);
        ASSERT_EQ(d.Weekday, Weekday(d));
        ASSERT_EQ(d.DS, 1);
        ASSERT_EQ(d.TimeZone, 9);
    }
}

// 23:59:30 plus 45 seconds is 0:00:15 on the next day. The year goes from 99 to 0, the weekday
// from Friday to Saturday, and the frames stay at 3.
TEST(RecDateTime, AddSecondsCarriesIntoTheDateAndRefusesInvalidRecords) {
    RecDate date = Date(31, 12, 99);
    date.Weekday = 5;
    RecTime time{3, 30, 59, 23};
    ASSERT_TRUE(AddSeconds(&date, &time, 45));
    EXPECT_EQ((std::vector<int>{time.Hours, time.Minutes, time.Seconds, time.Frames}),
              (std::vector<int>{0, 0, 15, 3}));
    EXPECT_EQ((std::vector<int>{date.Day, date.Month, date.Year, date.Weekday}),
              (std::vector<int>{1, 1, 0, 6}));

    // The weekday is 0 although this day was a Wednesday, and the call still succeeds: a weekday
    // has to be in range, not to fit the date.
    RecDate d2 = Date(28, 2, 24);
    RecTime t2{0, 0, 0, 12};
    ASSERT_TRUE(AddSeconds(&d2, &t2, 3 * 86400));  // leap year: 29 Feb, 1, 2 Mar
    EXPECT_EQ((std::vector<int>{d2.Day, d2.Month, t2.Hours}), (std::vector<int>{2, 3, 12}));

    const struct {
        RecDate date;
        RecTime time;
    } invalid[] = {
        {Date(0, 1, 26), RecTime{0, 0, 0, 0}},  {Date(1, 13, 26), RecTime{0, 0, 0, 0}},
        {Date(1, 1, 100), RecTime{0, 0, 0, 0}}, {Date(1, 1, 26), RecTime{0, 60, 0, 0}},
        {Date(1, 1, 26), RecTime{0, 0, 60, 0}}, {Date(1, 1, 26), RecTime{0, 0, 0, 24}},
    };
    for (const auto& c : invalid) {
        RecDate d = c.date;
        RecTime t = c.time;
        EXPECT_FALSE(AddSeconds(&d, &t, 10));
        // A refused call must not have begun to change the time.
        EXPECT_EQ(t.Seconds, c.time.Seconds);
    }
    RecDate weekdayBad = Date(1, 1, 26);
    weekdayBad.Weekday = 7;
    EXPECT_FALSE(IsDateValid(weekdayBad));
}

TEST(RecDateTime, ClearSetAndSeconds) {
    RecDate d = Date(5, 6, 7);
    ClearDate(&d);
    EXPECT_EQ((std::vector<int>{d.DS, d.TM, d.TimeZone, d.Day}),
              (std::vector<int>{0, 0, 0xFF, 0xFF}));
    RecTime t{1, 2, 3, 4};
    // Only Frames becomes 0xFF; the other parts become 0, so a cleared time looks like midnight to
    // code that ignores Frames.
    ClearTime(&t);
    EXPECT_EQ((std::vector<int>{t.Frames, t.Seconds, t.Minutes, t.Hours}),
              (std::vector<int>{0xFF, 0, 0, 0}));
    // The arguments run from hours to frames, the reverse of the order in which RecTime is
    // initialised.
    SetTime(&t, 13, 14, 15, 16);
    EXPECT_EQ(TimeToSeconds(t), uint32_t((13 * 60 + 14) * 60 + 15));
    EXPECT_EQ(t.Frames, 16);
    // Whole days are dropped, so 86400 + 3661 seconds leave 1:01:01.
    SecondsToTime(86400 + 3661, &t);
    EXPECT_EQ((std::vector<int>{t.Hours, t.Minutes, t.Seconds}), (std::vector<int>{1, 1, 1}));
}

// Profile 4 is Main; levels 4, 6, 8 and 10 are High, High 1440, Main and Low. The VBV limits are
// in bits, while a sequence header counts units of 16384: 1835008 is 112 of them. Other pairs give
// -1, which callers must not take for a limit.
TEST(MainProfileLimits, OnlyMainProfileLevelsHaveLimits) {
    const struct {
        int32_t profile, level;
        double rate;
        int32_t vbv;
    } cases[] = {
        {4, 4, 80000000, 9781248},
        {4, 6, 60000000, 7340032},
        {4, 8, 15000000, 1835008},
        {4, 10, 4000000, 475136},
        {5, 8, -1, -1},
        {1, 4, -1, -1},
        {4, 5, -1, -1},
        {4, 0, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetMainProfileMaxBitRate(c.profile, c.level), c.rate)
            << c.profile << "@" << c.level;
        EXPECT_EQ(GetMainProfileMaxVBV(c.profile, c.level), c.vbv) << c.profile << "@" << c.level;
    }
}

// Encodes one picture and reads its sequence header back, so the tables are matched against parsed
// values and not against numbers typed in here.
MPEG2SequenceInfo FirstSequence(const qelsim::EncoderSettings& settings) {
    const auto pictures = tstest::EncodePictures(settings, 1);
    MPEG2SequenceInfo info{};
    VideoAUInfo au;
    au.Clear();
    EXPECT_EQ(au.Parse(pictures.at(0).bytes.data(), uint32_t(pictures[0].bytes.size()), nullptr,
                       nullptr, nullptr),
              S_OK);
    EXPECT_TRUE(au.GetSequence(&info));
    return info;
}

TEST(AcceptedFormats, TablesHaveTheirRowsAndMatchRealHdvStreams) {
    const struct {
        VideoFormatTableId id;
        uint32_t rows;
    } sizes[] = {{VideoFormatTableId::Hz60, 7},
                 {VideoFormatTableId::Hz50, 7},
                 {VideoFormatTableId::Short60Hz, 6},
                 {VideoFormatTableId::Short50Hz, 7},
                 {VideoFormatTableId::Progressive23_976, 2},
                 {VideoFormatTableId::Progressive25, 2},
                 {VideoFormatTableId::Large60Hz, 118},
                 {VideoFormatTableId::Large50Hz, 32}};
    for (const auto& s : sizes) {
        const VideoFormatTable t = GetVideoFormatTable(s.id);
        EXPECT_EQ(t.Count, s.rows) << int(s.id);
        for (uint32_t i = 0; i < t.Count; ++i) EXPECT_EQ(t.Rows[i].Profile, 4);
    }

    const MPEG2SequenceInfo hd720p50 = FirstSequence(qelsim::HdvSettings(720, 50, 1));
    const MPEG2SequenceInfo hd720p30 = FirstSequence(qelsim::HdvSettings(720, 30000, 1001));
    const MPEG2SequenceInfo hd720p60 = FirstSequence(qelsim::HdvSettings(720, 60000, 1001));
    qelsim::EncoderSettings at1440 = qelsim::HdvSettings(720, 60000, 1001);
    // 0x46 is Main profile at High 1440 level; size and rate stay the same, so the level alone
    // decides the different matches below.
    at1440.mpeg2ProfileAndLevel = 0x46;
    const MPEG2SequenceInfo hd720p60at1440 = FirstSequence(at1440);
    const MPEG2SequenceInfo hd1080i25 = FirstSequence(qelsim::HdvSettings(1080, 25, 1));
    const MPEG2SequenceInfo hd1080i30 = FirstSequence(qelsim::HdvSettings(1080, 30000, 1001));
    auto matches = [](VideoFormatTableId id, const MPEG2SequenceInfo& info) {
        const VideoFormatTable t = GetVideoFormatTable(id);
        return MatchVideoFormat(t.Rows, t.Count, info);
    };
    EXPECT_TRUE(matches(VideoFormatTableId::Hz50, hd720p50));
    EXPECT_FALSE(matches(VideoFormatTableId::Hz60, hd720p50));
    EXPECT_TRUE(matches(VideoFormatTableId::Hz60, hd720p30));
    // The engine's 59.94 is High; at High-1440 it is only in the short table.
    EXPECT_TRUE(matches(VideoFormatTableId::Hz60, hd720p60));
    EXPECT_FALSE(matches(VideoFormatTableId::Hz60, hd720p60at1440));
    EXPECT_TRUE(matches(VideoFormatTableId::Short60Hz, hd720p60at1440));
    EXPECT_TRUE(matches(VideoFormatTableId::Large60Hz, hd720p60at1440));
    EXPECT_TRUE(matches(VideoFormatTableId::Large60Hz, hd1080i30));
    EXPECT_FALSE(
        matches(VideoFormatTableId::Large50Hz, hd1080i25));  // 1440 x 1080 at 25 not listed
    // The count of 5 must not lead to a read through the null table.
    EXPECT_FALSE(MatchVideoFormat(nullptr, 5, hd720p60));

    // A progressive row refuses an interlaced sequence.
    MPEG2SequenceInfo interlaced = hd720p30;
    interlaced.ProgressiveSequence = 0;
    EXPECT_FALSE(matches(VideoFormatTableId::Hz60, interlaced));
    MPEG2SequenceInfo otherLevel = hd720p60;
    otherLevel.ProfileAndLevel = 0x48;
    EXPECT_FALSE(matches(VideoFormatTableId::Short60Hz, otherLevel));

    EXPECT_TRUE(IsHDV1080i25Video(hd1080i25, false, false));
    // Both allowances are on to show that they loosen only the bit rate and VBV checks, never the
    // frame rate.
    EXPECT_FALSE(IsHDV1080i30Video(hd1080i25, true, true));
    EXPECT_TRUE(IsHDV1080i30Video(hd1080i30, false, false));
    EXPECT_FALSE(IsHDV1080i25Video(hd720p50, true, true));
}

// A BitRateValue of 62500 in units of 400 bit/s is 25 Mbit/s. Without allowances both values must
// match exactly. Each allowance opens only the lower side of its own value, so 62501 and 449 fail
// even with both of them on.
TEST(AcceptedFormats, Hdv1080iBitRateAndVbvLimitsObeyTheAllowances) {
    MPEG2SequenceInfo base{};
    base.HorizontalSize = 1440;
    base.VerticalSize = 1080;
    base.AspectRatioInformation = 3;
    base.FrameRateCode = 3;
    base.BitRateValue = 62500;
    base.VBVBufferSize = 448;
    const struct {
        uint64_t rate;
        uint32_t vbv;
        bool lower, smaller, expected;
    } cases[] = {
        {62500, 448, false, false, true},  {62499, 448, false, false, false},
        {62499, 448, true, false, true},   {62501, 448, true, true, false},
        {62500, 447, false, false, false}, {62500, 447, false, true, true},
        {62500, 449, true, true, false},
    };
    for (const auto& c : cases) {
        MPEG2SequenceInfo info = base;
        info.BitRateValue = c.rate;
        info.VBVBufferSize = c.vbv;
        EXPECT_EQ(IsHDV1080i25Video(info, c.lower, c.smaller), c.expected)
            << c.rate << " " << c.vbv;
    }
}

// In the third byte 0xE4, the upper four bits, 14, mean 384 kbit/s in Layer II, and the next two,
// 01, mean 48 kHz. 0xD4 lowers the first to 13 and 0xE0 clears the second. The top two bits of the
// last byte are the channel mode: 00 is stereo, 01 joint stereo.
TEST(AcceptedFormats, HdvAudioIsLayerII384kStereoAt48k) {
    const struct {
        Bytes header;
        bool hdv;
    } cases[] = {
        {{0xFF, 0xFC, 0xE4, 0x04}, true},   // with CRC
        {{0xFF, 0xFD, 0xE4, 0x04}, true},   // without
        {{0xFF, 0xFD, 0xE4, 0x44}, false},  // joint stereo
        {{0xFF, 0xFD, 0xE0, 0x04}, false},  // 44.1 kHz
        {{0xFF, 0xFD, 0xD4, 0x04}, false},  // 320 kbit/s
        {{0xFF, 0xFB, 0xE4, 0x04}, false},  // Layer III
    };
    for (const auto& c : cases) {
        MPEGAudioHeader h;
        // All these headers have to parse, so that a false below comes from the HDV check and not
        // from a broken header.
        ASSERT_TRUE(ParseMPEGAudioHeader(&h, c.header.data(), 4));
        EXPECT_EQ(IsHDVAudio(h), c.hdv) << int(c.header[1]) << " " << int(c.header[3]);
    }
    EXPECT_FALSE(IsHDVAudio(MPEGAudioHeader{}));
}

}  // namespace

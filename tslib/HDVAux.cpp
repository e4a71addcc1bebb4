/*
 * Packs caller-filled field structs into the fixed byte layouts of HDV auxiliary data, and holds
 * the date, time code and format arithmetic that goes with them. For the two AUX packs a caller
 * runs the Init function, overwrites the fields it knows, then calls the Write function, which
 * checks its arguments before touching the buffer and reports the size through written. RecDate
 * and RecTime records feed the DVPK list, and AddSeconds moves such a pair forward by way of a day
 * number. The format half hands out tables of rows that MatchVideoFormat compares with a parsed
 * sequence header, while the HDV checks test fixed values directly. The only state kept between
 * calls is two row tables, built once and then read.
 */
#include "tslib/HDVAux.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace NS_ParseTS3 {

namespace {

// Two decimal digits as BCD for a value under the field's limit, else 0xFF.
uint8_t Bcd(uint32_t v, uint32_t limit) {
    // The tens digit goes in the high nibble: 37 gives 3 * 16 + 7 = 0x37. The 0xFF for a value at
    // or over the limit turns into all ones in whatever bits the caller's mask keeps, such as
    // 0x3F.
    return v < limit ? uint8_t((v / 10) * 16 + v % 10) : 0xFF;
}

// The same with the field's own fill for an out-of-range value.
uint8_t BcdOr(uint32_t v, bool inRange, uint8_t fill) {
    // The fill must already fit the field's width, because callers OR the result with neighbouring
    // flag bits without masking it.
    return inRange ? uint8_t((v / 10) * 16 + v % 10) : fill;
}

// Stores the low bytes first and drops whatever lies above the requested count: 0x123456 in 3
// bytes becomes 56 34 12. A 40-bit PTS is written with bytes = 5.
void PutLE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Shared failure exit of the writers: clears the reported size when the caller asked for one and
// returns false, so a caller can pass the result straight on.
bool Refuse(uint32_t* written) {
    if (written) *written = 0;
    return false;
}

}  // namespace

void InitAuxAPackFields(AuxAPackFields* f) {
    if (!f) return;
    *f = AuxAPackFields{};
    // These defaults are set after the whole struct is zeroed, so a field not named here starts at
    // 0. Calling this after filling in fields would wipe them.
    f->AAUCount = 15;
    f->A13High = 0x0E;
    f->A13Low = 1;
    f->A14High = 2;
}

bool WriteAuxAPack(uint8_t* out, uint32_t capacity, uint32_t* written, const AuxAPackFields* f) {
    if (!out || !f || capacity < kAuxAPackBytes) return Refuse(written);
    out[0] = 0x40;
    out[1] = 0x0F;
    PutLE(out + 2, f->Counter, 3);
    // Two nibbles share the byte; with the defaults (0 and 15) it is 0x0F. Larger values lose
    // their upper bits instead of spilling into the neighbour.
    out[5] = uint8_t((f->MuteFrames & 0x0F) << 4 | (f->AAUCount & 0x0F));
    PutLE(out + 6, f->PTS, 5);
    PutLE(out + 11, f->AudioCompensation, 2);
    // A13High is not masked, but the cast to one byte drops what the shift pushes past bit 7. The
    // defaults 0x0E and 1 give 0xE1.
    out[13] = uint8_t(f->A13High << 4 | (f->A13Low & 0x07));
    out[14] = uint8_t((f->A14High & 0x0F) << 4 | (f->A14Low & 0x0F));
    // A15Value reaches the pack only while A15Flag is exactly 1, and then with bit 7 forced on;
    // for another flag value the byte is 0.
    out[15] = f->A15Flag == 1 ? uint8_t(0x80 | f->A15Value) : 0;
    // The flag is inverted: a zero A16NotSet sets bit 5, so a freshly initialised struct writes
    // 0x20 here. Two bits of A16High survive the shift.
    out[16] = uint8_t((f->A16High << 6) | (f->A16NotSet == 0 ? 0x20 : 0));
    if (written) *written = kAuxAPackBytes;
    return true;
}

void InitAuxVPackFields(AuxVPackFields* f, uint32_t family) {
    if (!f) return;
    *f = AuxVPackFields{};
    // 7 matches none of the AuxVPicture constants, and it is written as it stands unless the
    // caller sets a kind.
    f->PictureKind = 7;
    // A family other than 1 or 2 gets the same values as family 0.
    f->V15Low = family == 1 ? 4 : family == 2 ? 1 : 3;
    f->HorizontalSize = 1440;
    f->VerticalSize = 1080;
    f->AspectRatio = 3;
    f->FrameRateCode = family == 1 ? 4 : 3;
    // In units of 400 bit/s this is 25,000,000 bit/s. The VBV size below is 448 * 16,384 =
    // 7,340,032 bits, or 917,504 bytes, the same pair of values IsHDV1080iVideo compares with.
    f->BitRateValue = 62500;
    f->VBVSize = 448;
    f->Profile = 4;
    f->Level = 6;
    f->V28Low = 1;
    f->GOPN = family == 1 ? 15 : 12;
    f->GOPM = 3;
    // The three presence flags start on, so time code, date and time are written as BCD zeros
    // unless the caller fills them in or clears the flags.
    f->TTCPresent = 1;
    f->TTCBit7 = 1;
    f->TTCDropFrame = 1;
    f->RecDatePresent = 1;
    f->DS = 1;
    f->TM = 1;
    f->RecTimePresent = 1;
    // Has to come after the struct is zeroed, or the tail would go out as zeros instead of 0xFF.
    std::memset(f->TailPacks, 0xFF, sizeof f->TailPacks);
}

bool WriteAuxVPack(uint8_t* out, uint32_t capacity, uint32_t* written, const AuxVPackFields* f) {
    if (!out || !f || capacity < kAuxVPackBytes) return Refuse(written);
    out[0] = 0x44;
    out[1] = 0x39;
    PutLE(out + 2, f->Counter, 3);
    out[5] = f->V5;
    out[6] = f->PictureKind & 0x0F;
    PutLE(out + 7, f->V7, 2);
    out[9] = f->V9;
    PutLE(out + 10, f->PTS, 5);
    // The three flag bits are set for a field value of exactly 1; another nonzero value counts as
    // off.
    out[15] = uint8_t((f->V15Bit7 == 1 ? 0x80 : 0) | (f->V15Bit6 == 1 ? 0x40 : 0) |
                      (f->V15Bit5 == 1 ? 0x20 : 0) | (f->V15Low & 0x0F));
    out[16] = f->V16;
    // Sizes are 12 bits, low byte first: 1440 is 0x5A0 and gives A0 05. The upper nibble of the
    // second byte stays 0.
    out[17] = uint8_t(f->HorizontalSize);
    out[18] = uint8_t((f->HorizontalSize >> 8) & 0x0F);
    out[19] = uint8_t(f->VerticalSize);
    out[20] = uint8_t((f->VerticalSize >> 8) & 0x0F);
    out[21] = uint8_t((f->AspectRatio & 0x0F) << 4 | (f->FrameRateCode & 0x0F));
    PutLE(out + 22, f->BitRateValue, 3);
    PutLE(out + 25, f->VBVSize, 2);
    // Profile 4 and level 6, the defaults, give 0x46.
    out[27] = uint8_t((f->Profile & 0x07) << 4 | (f->Level & 0x0F));
    out[28] = uint8_t(((f->V28High & 0x3F) << 2 | (f->V28Low & 0x03)) << 2);
    // Five bits of N and three of M: 15 and 3 give 0x7B, 12 and 3 give 0x63.
    out[29] = uint8_t((f->GOPN & 0x1F) << 3 | (f->GOPM & 0x07));
    // Tells a reader which of the three 4-byte slots below hold data. The slots keep their place
    // either way, filled with 0xFF when absent, so later offsets do not move.
    out[30] = uint8_t((f->TTCPresent ? 0x01 : 0) | (f->RecDatePresent ? 0x02 : 0) |
                      (f->RecTimePresent ? 0x04 : 0));
    uint8_t* p = out + 31;
    if (f->TTCPresent) {
        // The limits 40 and 80 are what the BCD digits can hold in 6 and 7 bits, not clock ranges:
        // 75 seconds would be written as 0x75. A frame count of 40 or more comes out as 0x3F, all
        // ones.
        p[0] = uint8_t(f->TTCBit7 << 7 | f->TTCDropFrame << 6 | (Bcd(f->TTCFrames, 40) & 0x3F));
        p[1] = uint8_t(0x80 | (Bcd(f->TTCSeconds, 80) & 0x7F));
        p[2] = uint8_t(0x80 | (Bcd(f->TTCMinutes, 80) & 0x7F));
        p[3] = uint8_t(0xC0 | (Bcd(f->TTCHours, 40) & 0x3F));
    } else {
        std::memset(p, 0xFF, 4);
    }
    p += 4;
    if (f->RecDatePresent) {
        p[0] = uint8_t(f->DS << 7 | f->TM << 6 | (Bcd(f->RecDateTimeZone, 40) & 0x3F));
        p[1] = uint8_t(0xC0 | (Bcd(f->RecDateDay, 40) & 0x3F));
        p[2] = uint8_t(f->RecDateWeekday << 5 | (Bcd(f->RecDateMonth, 20) & 0x7F));
        // The year uses the whole byte, so an out-of-range value stays 0xFF without a mask.
        p[3] = Bcd(f->RecDateYear, 100);
    } else {
        std::memset(p, 0xFF, 4);
    }
    p += 4;
    if (f->RecTimePresent) {
        p[0] = uint8_t(0xC0 | (Bcd(f->RecTimeFrames, 40) & 0x3F));
        p[1] = uint8_t(0x80 | (Bcd(f->RecTimeSeconds, 80) & 0x7F));
        p[2] = uint8_t(0x80 | (Bcd(f->RecTimeMinutes, 80) & 0x7F));
        p[3] = uint8_t(0xC0 | (Bcd(f->RecTimeHours, 40) & 0x3F));
    } else {
        std::memset(p, 0xFF, 4);
    }
    // Offset 43 is 31 plus the three 4-byte slots. The 15 tail bytes start at 44 and end the pack
    // at 59.
    out[43] =
        uint8_t(f->V43High << 6 | (f->V43Bit5 == 1 ? 0x20 : 0) | (f->V43Bit4 == 1 ? 0x10 : 0));
    std::memcpy(out + 44, f->TailPacks, sizeof f->TailPacks);
    if (written) *written = kAuxVPackBytes;
    return true;
}

// ---- Date and time ----

namespace {

// The window runs from 1990 to 2089: 89 is 2089 and 90 is 1990.
int32_t FullYear(uint8_t twoDigits) { return twoDigits < 90 ? 2000 + twoDigits : 1900 + twoDigits; }

// Gregorian calendar <-> Julian day number (Fliegel and Van Flandern).
int64_t JulianDay(int64_t y, int64_t m, int64_t d) {
    // a is 1 for January and February, which then count as months 10 and 11 of the year before. A
    // year thus starts in March and the leap day falls at its end, where it does not shift the
    // month offsets from (153 * mm + 2) / 5.
    const int64_t a = (14 - m) / 12;
    const int64_t yy = y + 4800 - a;
    const int64_t mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// JulianDay(1900, 1, 1), subtracted so that this date is day 0. DateToDayNumber and
// DayNumberToDate must use the same value to stay inverse.
constexpr int64_t kJulianDay1900 = 2415021;

}  // namespace

// 1 January 2000 has Julian day 2451545 and so gives 36524. The record is not validated here;
// AddSeconds does that before calling.
int32_t DateToDayNumber(const RecDate& date) {
    return int32_t(JulianDay(FullYear(date.Year), date.Month, date.Day) - kJulianDay1900);
}

// Undoes JulianDay step by step: b counts centuries, d years within the century, e days within a
// year starting in March, m months from March. Day 36524 gives b = 67, d = 99, e = 306, m = 10,
// which is 1 January 2000. Only days from 1990 to 2089 read back as the same date, since the year
// is cut to two digits.
void DayNumberToDate(int32_t dayNumber, RecDate* date) {
    if (!date) return;
    const int64_t j = int64_t(dayNumber) + kJulianDay1900;
    const int64_t a = j + 32044;
    const int64_t b = (4 * a + 3) / 146097;
    const int64_t c = a - 146097 * b / 4;
    const int64_t d = (4 * c + 3) / 1461;
    const int64_t e = c - 1461 * d / 4;
    const int64_t m = (5 * e + 2) / 153;
    date->Day = uint8_t(e - (153 * m + 2) / 5 + 1);
    // m / 10 is 1 for January and February; it brings the month back to 1 or 2 and moves the year
    // on by one.
    date->Month = uint8_t(m + 3 - 12 * (m / 10));
    const int64_t year = 100 * b + d - 4800 + m / 10;
    date->Year = uint8_t(((year % 100) + 100) % 100);
    // Adding 1 puts Sunday at 0: for 2451545 the remainder of 2451546 by 7 is 6, Saturday. The
    // second modulo keeps the result in 0..6 for a negative day number too.
    date->Weekday = uint8_t(((j + 1) % 7 + 7) % 7);
}

// Works from day, month and year; the Weekday stored in the record is neither read nor changed.
uint8_t Weekday(const RecDate& date) {
    return uint8_t(((JulianDay(FullYear(date.Year), date.Month, date.Day) + 1) % 7 + 7) % 7);
}

// Checks each field on its own: the day is not compared with the length of the month, nor the
// weekday with the date. The flags and time zone are ignored.
bool IsDateValid(const RecDate& d) {
    return d.Day >= 1 && d.Day <= 31 && d.Weekday <= 6 && d.Month >= 1 && d.Month <= 12 &&
           d.Year < 100;
}

// A day of 0xFF is what makes IsDateValid reject the record; weekday, month and year keep their
// old values. The DVPK writer turns the out-of-range day and zone into its fill bits.
void ClearDate(RecDate* date) {
    if (!date) return;
    date->DS = 0;
    date->TM = 0;
    date->TimeZone = 0xFF;
    date->Day = 0xFF;
}

// Sets midnight with a frame count out of range. IsTimeValid does not look at frames, so a cleared
// time still passes it and AddSeconds accepts it.
void ClearTime(RecTime* time) {
    if (!time) return;
    *time = RecTime{0xFF, 0, 0, 0};
}

// Frames do not count: 23:59:59 gives 86399 whatever the frame number.
uint32_t TimeToSeconds(const RecTime& t) {
    return (uint32_t(t.Hours) * 60 + t.Minutes) * 60 + t.Seconds;
}

void SecondsToTime(uint32_t seconds, RecTime* time) {
    if (!time) return;
    seconds %= 86400;
    time->Hours = uint8_t(seconds / 3600);
    time->Minutes = uint8_t(seconds / 60 % 60);
    time->Seconds = uint8_t(seconds % 60);
}

bool IsTimeValid(const RecTime& t) { return t.Seconds < 60 && t.Minutes < 60 && t.Hours < 24; }

// The argument order is the reverse of the member order in RecTime, so the initialiser below lists
// the values back to front.
void SetTime(RecTime* time, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
    if (!time) return;
    *time = RecTime{frames, seconds, minutes, hours};
}

bool AddSeconds(RecDate* date, RecTime* time, uint32_t seconds) {
    if (!date || !time || !IsDateValid(*date) || !IsTimeValid(*time)) return false;
    // The sum is 64-bit because seconds may be close to the 32-bit maximum. 23:59:50 plus 20 is
    // 86410, which is one day and 00:00:10.
    const uint64_t total = uint64_t(TimeToSeconds(*time)) + seconds;
    SecondsToTime(uint32_t(total % 86400), time);
    // The date is rewritten only when midnight is crossed, so without a crossing a stored weekday
    // is kept as it was.
    if (const uint64_t days = total / 86400)
        DayNumberToDate(int32_t(DateToDayNumber(*date) + int64_t(days)), date);
    return true;
}

// ---- "DVPK" ----

namespace {

// Must agree with the bytes WriteDVPKPackList emits, since that function checks capacity against
// this sum alone. The base 5 is the four letters and the flag byte, and TimeCode counts 10 because
// it writes two 5-byte packs. All five bits set give 35; other mask bits add nothing.
uint32_t DVPKLength(uint8_t mask) {
    uint32_t n = 5;
    if (mask & DVPKPack::Source) n += 5;
    if (mask & DVPKPack::SourceControl) n += 5;
    if (mask & DVPKPack::RecDate) n += 5;
    if (mask & DVPKPack::RecTime) n += 5;
    if (mask & DVPKPack::TimeCode) n += 10;
    return n;
}

}  // namespace

bool WriteDVPKPackList(uint8_t* out, uint32_t capacity, uint32_t* written, const DVPKFields* f) {
    if (!f) return Refuse(written);
    const uint32_t length = DVPKLength(f->PackMask);
    // Lets a caller ask for the size first and allocate; capacity is not looked at in this case.
    if (!out) {
        if (written) *written = length;
        return true;
    }
    if (capacity < length) return Refuse(written);
    // Capacity is already checked, so the pointer can advance freely. In the byte after the
    // letters, Flags bit 0 becomes bit 7, bit 1 becomes bit 6 and bit 2 becomes bit 5, over a
    // constant 0x1F: Flags 0 gives 0x1F and 7 gives 0xFF.
    uint8_t* p = out;
    *p++ = 'D';
    *p++ = 'V';
    *p++ = 'P';
    *p++ = 'K';
    *p++ = uint8_t((f->Flags & 0x01) << 7 | ((f->Flags & 0x02) ? 0x5F : 0x1F) |
                   ((f->Flags & 0x04) ? 0x20 : 0));
    if (f->PackMask & DVPKPack::Source) {
        *p++ = 0x90;
        *p++ = f->SourceBytes[0];
        *p++ = f->SourceBytes[1];
        *p++ = f->SourceFlag ? 0x04 : 0x24;
        *p++ = 0xFF;
    }
    if (f->PackMask & DVPKPack::SourceControl) {
        for (uint8_t b : {0x91, 0xE3, 0xCC, 0x6C, 0xFF}) *p++ = b;
    }
    // DS and TM are written inverted here, while WriteAuxVPack writes its own DS and TM as given:
    // a DS of 1 clears bit 7 in this pack and sets it in that one. A weekday above 6 becomes 7,
    // all ones in its three bits; weekday 3 with month 12 gives 0x72.
    if (f->PackMask & DVPKPack::RecDate) {
        const RecDate& d = f->Date;
        *p++ = 0x92;
        *p++ = uint8_t((d.DS ? 0 : 0x80) | (d.TM ? 0 : 0x40) |
                       BcdOr(d.TimeZone, d.TimeZone < 24, 0x3F));
        *p++ = uint8_t(0xC0 | BcdOr(d.Day, d.Day >= 1 && d.Day <= 31, 0x3F));
        *p++ = uint8_t(std::min<uint8_t>(d.Weekday, 7) << 5 |
                       BcdOr(d.Month, d.Month >= 1 && d.Month <= 12, 0x1F));
        *p++ = BcdOr(d.Year, d.Year <= 99, 0xFF);
    }
    if (f->PackMask & DVPKPack::RecTime) {
        const RecTime& t = f->Time;
        *p++ = 0x93;
        *p++ = uint8_t(0xC0 | BcdOr(t.Frames, t.Frames < 40, 0x3F));
        *p++ = uint8_t(0x80 | BcdOr(t.Seconds, t.Seconds < 80, 0x7F));
        *p++ = uint8_t(0x80 | BcdOr(t.Minutes, t.Minutes < 80, 0x7F));
        *p++ = uint8_t(0xC0 | BcdOr(t.Hours, t.Hours < 40, 0x3F));
    }
    // These fields leave bit 7 clear, and the hours and frames fills are limited to 6 bits, unlike
    // the 0x93 pack above, which sets the spare upper bits.
    if (f->PackMask & DVPKPack::TimeCode) {
        *p++ = 0x13;
        *p++ = uint8_t((f->TCDropFrame ? 0x40 : 0) | BcdOr(f->TCFrames, f->TCFrames < 40, 0x3F));
        *p++ = BcdOr(f->TCSeconds, f->TCSeconds < 80, 0x7F);
        *p++ = BcdOr(f->TCMinutes, f->TCMinutes < 80, 0x7F);
        *p++ = BcdOr(f->TCHours, f->TCHours < 40, 0x3F);
        // This fixed pack is the second half of the 10 bytes DVPKLength counts for the time code.
        for (uint8_t b : {0x14, 0x00, 0x00, 0x00, 0x00}) *p++ = b;
    }
    if (written) *written = length;
    return true;
}

// ---- Time code ----

namespace {

// fps is the number of frame labels per second, perDay the number of frames that really exist in
// 24 hours of labels. For 29.97 drop, 54 minutes in each hour lose 2 labels, so a day is 24 *
// (108000 - 108) = 2589408. dropBlock is 0 when no labels are dropped.
struct ModeInfo {
    uint32_t fps;
    uint32_t perDay;
    // Drop modes: minutes per block whose first minute keeps all labels.
    uint32_t dropBlock;
};

bool Mode(uint32_t mode, ModeInfo* info) {
    switch (mode) {
        case TimeCodeMode::Fps25:
            *info = {25, 2160000, 0};
            return true;
        case TimeCodeMode::Fps30:
            *info = {30, 2592000, 0};
            return true;
        case TimeCodeMode::Fps29_97Drop:
            *info = {30, 2589408, 10};
            return true;
        case TimeCodeMode::Fps24:
            *info = {24, 2073600, 0};
            return true;
        case TimeCodeMode::Fps23_976Drop:
            *info = {24, 2071440, 4};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Fields are not range-checked, and the 32-bit result wraps: at 30 frames per second that happens
// after about 1657 days.
uint32_t TimeCodeToFrames(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds,
                          uint32_t frames, uint32_t mode) {
    const uint32_t h = days * 24 + hours;
    const uint32_t m = minutes, s = seconds, f = frames;
    switch (mode) {
        case TimeCodeMode::Fps25:
            return ((h * 60 + m) * 60 + s) * 25 + f;
        case TimeCodeMode::Fps30:
            return ((h * 60 + m) * 60 + s) * 30 + f;
        case TimeCodeMode::Fps29_97Drop:
            // An hour is 2 * 53946 = 107892 frames and a minute 1798, with 2 given back per ten
            // minutes by m / 10. 00:00:59:29 gives 1799 and 00:01:00:02 gives 1800, so the count
            // runs on over the dropped labels. A label that was dropped is not refused:
            // 00:01:00:00 gives 1798, the same as 00:00:59:28.
            return 2 * (53946 * h + 899 * m + m / 10 + 15 * s) + f;
        case TimeCodeMode::Fps24:
            return ((h * 60 + m) * 60 + s) * 24 + f;
        case TimeCodeMode::Fps23_976Drop:
            // The same scheme with 1438 frames per minute and 2 given back every fourth minute:
            // 00:04:00:00 gives 5754.
            return 2 * (43155 * h + 719 * m + m / 4 + 12 * s) + f;
        default:
            return 0;
    }
}

bool FramesToTimeCode(uint32_t count, uint32_t mode, uint32_t* hours, uint32_t* minutes,
                      uint32_t* seconds, uint32_t* frames) {
    ModeInfo mi;
    if (!Mode(mode, &mi) || !hours || !minutes || !seconds || !frames) return false;
    // Whole days are discarded without being reported, so a caller that needs them must divide by
    // the day length itself.
    uint32_t c = count % mi.perDay;
    // Exact in each mode, because the drop blocks of 10 and 4 minutes both divide an hour and so
    // make hours equally long.
    const uint32_t perHour = mi.perDay / 24;
    const uint32_t h = c / perHour;
    c %= perHour;
    const uint32_t fullMinute = mi.fps * 60;
    uint32_t m = 0, inMinute = 0;
    if (mi.dropBlock == 0) {
        m = c / fullMinute;
        inMinute = c % fullMinute;
    } else {
        // A block: one full minute, then minutes that start at label 2.
        const uint32_t dropMinute = fullMinute - 2;
        // 17982 frames for the ten-minute block and 5754 for the four-minute one.
        const uint32_t perBlock = fullMinute + (mi.dropBlock - 1) * dropMinute;
        const uint32_t block = c / perBlock;
        const uint32_t r = c % perBlock;
        // The first minute of a block keeps its labels and is 2 frames longer, so it has to be
        // split off before dividing by dropMinute.
        if (r < fullMinute) {
            m = block * mi.dropBlock;
            inMinute = r;
        } else {
            // Count 1800 in 29.97 drop mode has r = 1800, so this gives minute 1, and the line
            // below adds 2 to reach label 00:01:00:02.
            m = block * mi.dropBlock + 1 + (r - fullMinute) / dropMinute;
            inMinute = (r - fullMinute) % dropMinute + 2;
        }
    }
    *hours = h;
    *minutes = m;
    *seconds = inMinute / mi.fps;
    *frames = inMinute % mi.fps;
    return true;
}

// ---- Main Profile limits ----

namespace {

struct LevelLimit {
    int32_t level;
    double bitRate;
    int32_t vbvBits;
};

// The buffer sizes are whole multiples of 16,384 bits: 597, 448, 112 and 29 units. The level codes
// fall as the limits rise.
constexpr LevelLimit kMainProfileLimits[] = {
    {4, 80000000.0, 9781248},
    {6, 60000000.0, 7340032},
    {8, 15000000.0, 1835008},
    {10, 4000000.0, 475136},
};

const LevelLimit* MainProfileLimit(int32_t profile, int32_t level) {
    if (profile != 4) return nullptr;
    for (const LevelLimit& l : kMainProfileLimits)
        if (l.level == level) return &l;
    return nullptr;
}

}  // namespace

// A caller must test for the negative result before computing with it; it marks a pair without a
// table row, not a rate.
double GetMainProfileMaxBitRate(int32_t profile, int32_t level) {
    const LevelLimit* l = MainProfileLimit(profile, level);
    return l ? l->bitRate : -1.0;
}

int32_t GetMainProfileMaxVBV(int32_t profile, int32_t level) {
    const LevelLimit* l = MainProfileLimit(profile, level);
    return l ? l->vbvBits : -1;
}

// ---- Formats ----

namespace {

// Profile and level codes are separate scales, so kMain and kHigh share the value 4 without being
// related.
constexpr int8_t kMain = 4;
constexpr int8_t kHigh = 4, kHigh1440 = 6, kMainLevel = 8;

// Fills in the Main profile shared by these tables. In MPEG-2, aspect 2 is 4:3 and 3 is 16:9;
// frame rate codes 1 to 7 stand for 23.976, 24, 25, 29.97, 30, 50 and 59.94 Hz. A prog of 0
// accepts progressive sequences as well as interlaced ones.
constexpr VideoFormatRow Row(uint16_t w, uint16_t h, uint8_t aspect, uint8_t code, uint8_t prog,
                             int8_t level) {
    return VideoFormatRow{w, h, aspect, code, prog, kMain, level};
}

constexpr VideoFormatRow k60Hz[] = {
    Row(720, 480, 2, 4, 0, kMainLevel), Row(720, 480, 3, 4, 0, kMainLevel),
    Row(720, 480, 2, 7, 1, kHigh1440),  Row(720, 480, 3, 7, 1, kHigh1440),
    Row(1280, 720, 3, 4, 1, kHigh1440), Row(1280, 720, 3, 7, 1, kHigh),
    Row(1280, 720, 3, 4, 1, kHigh),
};

constexpr VideoFormatRow k50Hz[] = {
    Row(720, 576, 2, 3, 0, kMainLevel), Row(720, 576, 3, 3, 0, kMainLevel),
    Row(720, 576, 2, 6, 1, kHigh1440),  Row(720, 576, 3, 6, 1, kHigh1440),
    Row(1280, 720, 3, 3, 1, kHigh1440), Row(1280, 720, 3, 6, 1, kHigh1440),
    Row(1280, 720, 3, 6, 1, kHigh),
};

// Differs from k60Hz by leaving out the two 720x480 rows at kMainLevel and adding 1280x720 with
// code 7 at kHigh1440.
constexpr VideoFormatRow kShort60Hz[] = {
    Row(720, 480, 2, 7, 1, kHigh1440),  Row(720, 480, 3, 7, 1, kHigh1440),
    Row(1280, 720, 3, 4, 1, kHigh1440), Row(1280, 720, 3, 7, 1, kHigh),
    Row(1280, 720, 3, 4, 1, kHigh),     Row(1280, 720, 3, 7, 1, kHigh1440),
};

constexpr VideoFormatRow kProgressive23_976[] = {
    Row(1280, 720, 3, 1, 1, kHigh1440),
    Row(1280, 720, 3, 1, 1, kHigh),
};

constexpr VideoFormatRow kProgressive25[] = {
    Row(1280, 720, 3, 3, 1, kHigh1440),
    Row(1280, 720, 3, 3, 1, kHigh),
};

std::vector<VideoFormatRow> BuildLarge60Hz() {
    std::vector<VideoFormatRow> rows;
    for (uint16_t w : {720, 704, 640, 544, 480, 352})
        for (uint8_t aspect : {2, 3}) {
            for (uint8_t code : {1, 2, 4, 5})
                rows.push_back(Row(w, 480, aspect, code, 1, kMainLevel));
            for (uint8_t code : {4, 5}) rows.push_back(Row(w, 480, aspect, code, 0, kMainLevel));
        }
    for (uint8_t aspect : {2, 3})
        for (uint8_t code : {1, 2, 4, 5})
            rows.push_back(Row(352, 240, aspect, code, 1, kMainLevel));
    // Each larger format is entered once per level, because MatchVideoFormat wants the level to be
    // equal and does not treat a higher one as covering a lower.
    for (int8_t level : {kHigh, kHigh1440}) {
        for (uint16_t w : {1920, 1440}) {
            for (uint8_t code : {1, 2, 4, 5}) rows.push_back(Row(w, 1080, 3, code, 1, level));
            for (uint8_t code : {4, 5}) rows.push_back(Row(w, 1080, 3, code, 0, level));
        }
        for (uint8_t code : {1, 2, 4, 5, 7}) rows.push_back(Row(1280, 720, 3, code, 1, level));
        for (uint8_t aspect : {2, 3}) rows.push_back(Row(720, 480, aspect, 7, 1, level));
    }
    return rows;
}

std::vector<VideoFormatRow> BuildLarge50Hz() {
    std::vector<VideoFormatRow> rows;
    for (uint16_t w : {720, 544, 480, 352})
        for (uint8_t aspect : {2, 3}) {
            rows.push_back(Row(w, 576, aspect, 3, 0, kMainLevel));
            rows.push_back(Row(w, 576, aspect, 3, 1, kMainLevel));
        }
    for (uint8_t aspect : {2, 3}) rows.push_back(Row(352, 288, aspect, 3, 1, kMainLevel));
    for (int8_t level : {kHigh, kHigh1440}) {
        rows.push_back(Row(1440, 1152, 3, 3, 0, level));
        rows.push_back(Row(1920, 1080, 3, 3, 1, level));
        rows.push_back(Row(1920, 1080, 3, 3, 0, level));
        rows.push_back(Row(1280, 720, 3, 3, 1, level));
        rows.push_back(Row(1280, 720, 3, 6, 1, level));
        for (uint8_t aspect : {2, 3}) rows.push_back(Row(720, 576, aspect, 6, 1, level));
    }
    return rows;
}

template <size_t N>
VideoFormatTable Table(const VideoFormatRow (&rows)[N]) {
    return VideoFormatTable{rows, uint32_t(N)};
}

// The returned table points into the vector, so the vector must outlive it and must not be
// resized.
VideoFormatTable Table(const std::vector<VideoFormatRow>& rows) {
    return VideoFormatTable{rows.data(), uint32_t(rows.size())};
}

bool IsHDV1080iVideo(const MPEG2SequenceInfo& info, uint8_t frameRateCode, bool allowLowerBitRate,
                     bool allowSmallerVBV) {
    constexpr uint64_t kBitRateValue = 62500;
    constexpr uint32_t kVBVBytes = 917504;
    if (info.FrameRateCode != frameRateCode || info.HorizontalSize != 1440 ||
        info.VerticalSize != 1080 || info.AspectRatioInformation != 3)
        return false;
    // Without the allow flags, rate and buffer size must equal the HDV values exactly; with them,
    // the values become upper bounds.
    const bool rateOk =
        allowLowerBitRate ? info.BitRateValue <= kBitRateValue : info.BitRateValue == kBitRateValue;
    const uint32_t vbv = GetVBVBufferBytes(info);
    const bool vbvOk = allowSmallerVBV ? vbv <= kVBVBytes : vbv == kVBVBytes;
    return rateOk && vbvOk;
}

}  // namespace

VideoFormatTable GetVideoFormatTable(VideoFormatTableId id) {
    // Static so that the pointers handed out stay valid after the return. Both vectors are built
    // on the first call, whichever id is asked for, and C++ guarantees that concurrent first calls
    // build them once.
    static const std::vector<VideoFormatRow> large60 = BuildLarge60Hz();
    static const std::vector<VideoFormatRow> large50 = BuildLarge50Hz();
    switch (id) {
        case VideoFormatTableId::Hz60:
            return Table(k60Hz);
        case VideoFormatTableId::Hz50:
            return Table(k50Hz);
        case VideoFormatTableId::Short60Hz:
            return Table(kShort60Hz);
        case VideoFormatTableId::Short50Hz:
            // Shares the table of Hz50, so a change to k50Hz affects both ids.
            return Table(k50Hz);
        case VideoFormatTableId::Progressive23_976:
            return Table(kProgressive23_976);
        case VideoFormatTableId::Progressive25:
            return Table(kProgressive25);
        case VideoFormatTableId::Large60Hz:
            return Table(large60);
        case VideoFormatTableId::Large50Hz:
            return Table(large50);
    }
    // Reached for an id value outside the enumerators; MatchVideoFormat answers false for this
    // empty table.
    return VideoFormatTable{nullptr, 0};
}

bool MatchVideoFormat(const VideoFormatRow* table, uint32_t count, const MPEG2SequenceInfo& info) {
    if (!table) return false;
    const int8_t profile = GetProfile(info);
    const int8_t level = GetLevel(info);
    for (uint32_t i = 0; i < count; ++i) {
        const VideoFormatRow& r = table[i];
        // A row must agree in each field, except that Progressive 0 puts no condition on the
        // sequence.
        if (r.VerticalSize == info.VerticalSize && r.HorizontalSize == info.HorizontalSize &&
            r.AspectRatio == info.AspectRatioInformation && r.FrameRateCode == info.FrameRateCode &&
            (r.Progressive == 0 || info.ProgressiveSequence == 1) && r.Profile == profile &&
            r.Level == level)
            return true;
    }
    return false;
}

bool IsHDV1080i30Video(const MPEG2SequenceInfo& info, bool allowLowerBitRate,
                       bool allowSmallerVBV) {
    return IsHDV1080iVideo(info, 4, allowLowerBitRate, allowSmallerVBV);
}

bool IsHDV1080i25Video(const MPEG2SequenceInfo& info, bool allowLowerBitRate,
                       bool allowSmallerVBV) {
    return IsHDV1080iVideo(info, 3, allowLowerBitRate, allowSmallerVBV);
}

bool IsHDVAudio(const MPEGAudioHeader& header) {
    uint32_t layer = 0, mode = 0, rate = 0, bitRate = 0;
    // The order matters: each getter must succeed before its output is compared, and the && chain
    // stops at the first failure. The stream has to be layer 2, mode 0, 48000 Hz and 384000 bit/s.
    return header.Parsed == 1 && GetAudioLayer(header, &layer) && layer == 2 &&
           GetChannelMode(header, &mode) && mode == 0 && GetAudioSampleRate(header, &rate) &&
           rate == 48000 && GetAudioBitRate(header, &bitRate) && bitRate == 384000;
}

}  // namespace NS_ParseTS3

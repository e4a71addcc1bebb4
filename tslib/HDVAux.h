#pragma once

// HDV auxiliary data of the 1080i transport stream: the AUX-A and AUX-V packs
// (one pair per picture group), the "DVPK" pack list of the private aux PID,
// the recording date and time arithmetic behind them, time code <-> frame
// count, the Main Profile limits that size the T-STD buffers, and the video
// and audio formats the PSI builder accepts.

#include <cstdint>

#include "tslib/Mpeg2Video.h"
#include "tslib/MpegAudio.h"

namespace NS_ParseTS3 {

// ---- AUX-A pack (17 bytes) ----

inline constexpr uint32_t kAuxAPackBytes = 17;

struct AuxAPackFields {
    uint32_t Counter;  // low 24 bits written
    uint8_t MuteFrames;
    uint8_t AAUCount;
    uint64_t PTS;  // 90 kHz, low 40 bits written
    uint16_t AudioCompensation;
    uint8_t A13High;
    uint8_t A13Low;
    uint8_t A14High;
    uint8_t A14Low;
    uint8_t A15Flag;
    uint8_t A15Value;
    uint8_t A16High;
    uint8_t A16NotSet;
};

void InitAuxAPackFields(AuxAPackFields* fields);
// False (written 0) for a null out or fields, or capacity < 17.
bool WriteAuxAPack(uint8_t* out, uint32_t capacity, uint32_t* written,
                   const AuxAPackFields* fields);

// ---- AUX-V pack (59 bytes) ----

inline constexpr uint32_t kAuxVPackBytes = 59;

// PictureKind values.
namespace AuxVPicture {
inline constexpr uint8_t Stuffing = 0;
inline constexpr uint8_t I = 1;
inline constexpr uint8_t B = 2;
inline constexpr uint8_t P = 3;
inline constexpr uint8_t Copy = 4;
inline constexpr uint8_t VideoEnd = 5;
inline constexpr uint8_t NoPicture = 8;
inline constexpr uint8_t NotEditable = 9;
}  // namespace AuxVPicture

struct AuxVPackFields {
    uint32_t Counter;  // low 24 bits written
    uint8_t V5;
    uint8_t PictureKind;
    uint16_t V7;
    uint8_t V9;
    uint64_t PTS;  // 90 kHz, low 40 bits written
    uint8_t V15Bit7;
    uint8_t V15Bit6;
    uint8_t V15Bit5;
    uint8_t V15Low;
    uint8_t V16;
    uint16_t HorizontalSize;
    uint16_t VerticalSize;
    uint8_t AspectRatio;
    uint8_t FrameRateCode;
    uint32_t BitRateValue;  // 400 bit/s units
    uint16_t VBVSize;       // 16,384-bit units
    uint8_t Profile;
    uint8_t Level;
    uint8_t V28High;
    uint8_t V28Low;
    uint8_t GOPN;
    uint8_t GOPM;
    // Title time code.
    uint8_t TTCPresent;
    uint8_t TTCFrames;
    uint8_t TTCSeconds;
    uint8_t TTCMinutes;
    uint8_t TTCHours;
    uint8_t TTCBit7;
    uint8_t TTCDropFrame;
    // Recording date.
    uint8_t RecDatePresent;
    uint8_t RecDateDay;
    uint8_t RecDateMonth;
    uint8_t RecDateYear;
    uint8_t RecDateTimeZone;
    uint8_t RecDateWeekday;
    uint8_t DS;
    uint8_t TM;
    // Recording time.
    uint8_t RecTimePresent;
    uint8_t RecTimeFrames;
    uint8_t RecTimeSeconds;
    uint8_t RecTimeMinutes;
    uint8_t RecTimeHours;
    uint8_t V43High;
    uint8_t V43Bit5;
    uint8_t V43Bit4;
    uint8_t TailPacks[15];
};

// Family 1: the 29.97 Hz formats; 0: 25 Hz; 2 differs from 0 only in V15Low.
void InitAuxVPackFields(AuxVPackFields* fields, uint32_t family);
// False (written 0) for a null out or fields, or capacity < 59.
bool WriteAuxVPack(uint8_t* out, uint32_t capacity, uint32_t* written,
                   const AuxVPackFields* fields);

// ---- Recording date and time ----

struct RecDate {
    uint8_t DS;
    uint8_t TM;
    uint8_t TimeZone;
    uint8_t Day;      // 1..31
    uint8_t Weekday;  // 0 Sunday .. 6 Saturday
    uint8_t Month;    // 1..12
    uint8_t Year;     // two digits: below 90 is 20xx
};

struct RecTime {
    uint8_t Frames;
    uint8_t Seconds;
    uint8_t Minutes;
    uint8_t Hours;
};

// Days since 1900-01-01.
int32_t DateToDayNumber(const RecDate& date);
// Sets day, month, year and weekday; the flags and the time zone stay.
void DayNumberToDate(int32_t dayNumber, RecDate* date);
uint8_t Weekday(const RecDate& date);
bool IsDateValid(const RecDate& date);
void ClearDate(RecDate* date);
void ClearTime(RecTime* time);
uint32_t TimeToSeconds(const RecTime& time);
// Hours, minutes and seconds of the value modulo one day; frames stay.
void SecondsToTime(uint32_t seconds, RecTime* time);
bool IsTimeValid(const RecTime& time);
void SetTime(RecTime* time, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
// False (nothing changed) unless both records are valid.
bool AddSeconds(RecDate* date, RecTime* time, uint32_t seconds);

// ---- "DVPK" pack list ----

// DVPKFields::PackMask bits, in the order the packs are written.
namespace DVPKPack {
inline constexpr uint8_t Source = 0x01;
inline constexpr uint8_t SourceControl = 0x02;
inline constexpr uint8_t RecDate = 0x04;
inline constexpr uint8_t RecTime = 0x08;
inline constexpr uint8_t TimeCode = 0x10;
}  // namespace DVPKPack

struct DVPKFields {
    uint8_t Flags;  // bits 0, 1, 2 shape the byte after "DVPK"
    uint8_t PackMask;
    uint8_t SourceBytes[2];
    uint8_t SourceFlag;
    RecDate Date;
    RecTime Time;
    uint8_t TCFrames;
    uint8_t TCSeconds;
    uint8_t TCMinutes;
    uint8_t TCHours;
    uint8_t TCDropFrame;
};

// A null out only reports the length (true). False (written 0) for null
// fields or a capacity below the length.
bool WriteDVPKPackList(uint8_t* out, uint32_t capacity, uint32_t* written,
                       const DVPKFields* fields);

// ---- Time code ----

namespace TimeCodeMode {
inline constexpr uint32_t Fps25 = 1;
inline constexpr uint32_t Fps30 = 2;         // no drop
inline constexpr uint32_t Fps29_97Drop = 3;  // two labels dropped each minute but every tenth
inline constexpr uint32_t Fps24 = 4;
inline constexpr uint32_t Fps23_976Drop = 5;  // two labels dropped each minute but every fourth
}  // namespace TimeCodeMode

// 0 for an unknown mode.
uint32_t TimeCodeToFrames(uint32_t days, uint32_t hours, uint32_t minutes, uint32_t seconds,
                          uint32_t frames, uint32_t mode);
// The count modulo one day as a label; false (no output) for an unknown mode
// or a null out.
bool FramesToTimeCode(uint32_t count, uint32_t mode, uint32_t* hours, uint32_t* minutes,
                      uint32_t* seconds, uint32_t* frames);

// ---- Main Profile limits ----

// Profile 4 only; levels 4, 6, 8, 10. Else -1.
double GetMainProfileMaxBitRate(int32_t profile, int32_t level);  // bit/s
int32_t GetMainProfileMaxVBV(int32_t profile, int32_t level);     // bits

// ---- Accepted formats ----

struct VideoFormatRow {
    uint16_t HorizontalSize;
    uint16_t VerticalSize;
    uint8_t AspectRatio;  // aspect_ratio_information
    uint8_t FrameRateCode;
    uint8_t Progressive;  // 0 any, 1 progressive_sequence must be 1
    int8_t Profile;
    int8_t Level;
};

struct VideoFormatTable {
    const VideoFormatRow* Rows;
    uint32_t Count;
};

enum class VideoFormatTableId {
    Hz60,
    Hz50,
    Short60Hz,
    Short50Hz,
    Progressive23_976,
    Progressive25,
    Large60Hz,
    Large50Hz,
};

VideoFormatTable GetVideoFormatTable(VideoFormatTableId id);

bool MatchVideoFormat(const VideoFormatRow* table, uint32_t count, const MPEG2SequenceInfo& info);
bool IsHDV1080i30Video(const MPEG2SequenceInfo& info, bool allowLowerBitRate, bool allowSmallerVBV);
bool IsHDV1080i25Video(const MPEG2SequenceInfo& info, bool allowLowerBitRate, bool allowSmallerVBV);
bool IsHDVAudio(const MPEGAudioHeader& header);

}  // namespace NS_ParseTS3

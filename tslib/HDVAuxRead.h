#pragma once

// The read side of the HDV auxiliary data: the AUX-V and AUX-A packs of the
// 1080i streams (in private_stream_2 PES packets), the DV-style camera packs
// behind an AUX-V pack, the 181-byte embedded pack data of the 720p streams'
// adaptation fields and the "DVPK" pack lists, turned into records; the
// recording date and time of those records, and the continuity of the title
// time code between two AUX-V records.

#include <cstdint>

#include "win/Time.h"
#include "win/WinTypes.h"

namespace NS_ParseTS3 {

inline constexpr uint8_t kAuxNone = 0xFF;  // a field the pack does not carry

// The two BCD digits of a pack byte under a mask; the OrNone form gives
// kAuxNone for the mask's all-ones value.
inline uint8_t AuxBcd(uint8_t b, uint8_t mask) {
    const uint8_t v = b & mask;
    return uint8_t((v >> 4) * 10 + (v & 0x0F));
}
inline uint8_t AuxBcdOrNone(uint8_t b, uint8_t mask) {
    return (b & mask) == mask ? kAuxNone : AuxBcd(b, mask);
}

// A parsed AUX-V pack. The parser sets every time-code, date and time field
// to kAuxNone and the flags to 0 before it reads them.
struct AuxVRecord {
    uint8_t Valid;
    uint32_t Counter;  // 24 bits
    uint8_t V5;
    uint8_t PictureKind;  // "DataH"
    uint16_t V7;
    uint8_t V9;    // "HeaderSize"
    uint64_t PTS;  // 40 bits, 90 kHz
    uint8_t TTCFrames, TTCSeconds, TTCMinutes, TTCHours;
    uint8_t TTCDropFrame;
    uint8_t TTCBit7;
    uint8_t RecDateTimeZone, RecDateDay, RecDateMonth, RecDateYear, RecDateWeekday;
    uint8_t DS;
    uint8_t TM;
    uint8_t RecTimeFrames, RecTimeSeconds, RecTimeMinutes, RecTimeHours;
    uint8_t AspectRatio;    // high nibble of byte 21
    uint8_t FrameRateCode;  // low nibble of byte 21
    uint8_t V15;
};

struct AuxARecord {
    uint8_t Valid;
    uint32_t Counter;  // 24 bits
    uint8_t MuteFrames;
    uint8_t AAUCount;
    uint16_t AudioCompensation;
    uint64_t PTS;  // 40 bits, 90 kHz
};

// CameraPackSet::Mask bits and the slot of each pack.
namespace CameraPack {
inline constexpr uint8_t Camera1 = 0x01;      // consumer camera 1 (id 0x70), slot 0
inline constexpr uint8_t Camera2 = 0x02;      // consumer camera 2 (id 0x71), slot 1
inline constexpr uint8_t Shutter = 0x04;      // shutter (id 0x7F), slot 2
inline constexpr uint8_t MakerOption = 0x08;  // maker option (id 0xF1), slot 3
}  // namespace CameraPack

struct CameraPackSet {
    uint8_t Mask;         // 0: empty
    uint8_t Packs[4][5];  // whole packs: id and four data bytes
};

struct CameraPack1Values {
    uint32_t AEMode;        // 0-4, 15; anything else 5
    uint32_t WBMode;        // 0-3, 7; anything else 4
    uint32_t WhiteBalance;  // 0-6, 31; anything else 7
    uint32_t FocusMode;     // 1 manual
    uint8_t Iris;
    uint8_t AGC;  // 0-13; anything else 15
    uint8_t Focus;
};

struct CameraPack2Values {
    uint8_t VerticalPanning;
    uint32_t VerticalDirection;
    uint8_t HorizontalPanning;
    uint32_t HorizontalDirection;
    uint8_t StabilizerOn;
    uint8_t FocalLength;
    uint8_t ElectronicZoomOn;
    uint8_t ZoomFactor;  // tenths; 80 more than 8.0; 0xFF no information
};

// ---- Pack parsers ----

// E_POINTER for null arguments or fewer than 59 bytes; E_INVALIDARG for a
// pack that is not "D9" or a picture kind above 15.
HRESULT ParseAuxVPack(AuxVRecord* record, const uint8_t* data, uint32_t n);
// E_POINTER for null arguments; E_INVALIDARG for fewer than 17 bytes or a
// start other than 0x40 0x0F.
HRESULT ParseAuxAPack(AuxARecord* record, const uint8_t* data, uint32_t n);
// The pack list behind an AUX-V pack; E_FAIL when no camera pack was found.
HRESULT ParseCameraPacks(const uint8_t* data, uint32_t n, CameraPackSet* set);

// ---- Queries ----

bool HasTTC(const AuxVRecord& record);
bool HasRecDate(const AuxVRecord& record);
bool HasRecTime(const AuxVRecord& record);
// Frame-rate code 3 (25 Hz) or 4 (29.97 Hz); the out pointer may be null.
bool GetFramePeriod27MHz(const AuxVRecord& record, uint64_t* period);
bool GetFramePeriod27MHz(const AuxVRecord& record, uint32_t* period);
bool GetFramePeriod90kHz(const AuxVRecord& record, uint64_t* period);
bool GetFramePeriod90kHz(const AuxVRecord& record, uint32_t* period);
// The title time code and its TimeCodeMode: 25 Hz gives Fps25, 29.97 Hz
// Fps29_97Drop with the drop-frame flag and Fps30 without.
bool GetTTCFromAuxV(const AuxVRecord* record, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                    uint32_t* frames, uint32_t* mode);

bool GetCameraPack1(const CameraPackSet& set, CameraPack1Values* out);
bool GetCameraPack2(const CameraPackSet& set, CameraPack2Values* out);
// 15 bits; 0 and 0x7FFF mean no information.
bool GetShutterValue(const CameraPackSet& set, uint16_t* value);
// 0xFB 30P, 0xFD 25P, 0xFE 24P.
bool GetImagingFrameRate(const CameraPackSet& set, uint8_t* rate);
uint32_t ImagingFramePeriod(uint8_t rate);  // 27 MHz; 0 for an invalid rate

// ---- PES-level parsers ----

inline constexpr uint32_t kAuxParsed = 1;
inline constexpr uint32_t kAuxNotParsed = 2;

struct AuxVParseResult {
    uint32_t Status;
    const uint8_t* Data;
    uint32_t Size;
    const AuxVRecord* Record;
    const CameraPackSet* Packs;
};

struct AuxAParseResult {
    uint32_t Status;
    const uint8_t* Data;
    uint32_t Size;
    const AuxARecord* Record;
};

template <typename Result>
struct AuxCallback {
    void (*Function)(const Result* result, void* context);
    void* Context;
};

// AUX-V packs in private_stream_2 PES packets.
class ParsePrivateStream2Aux {
public:
    HRESULT SetCallback(void (*function)(const AuxVParseResult*, void*), void* context);
    // Every call reaches the callback; 0 unless data is null.
    HRESULT Parse(const uint8_t* data, uint32_t n);

private:
    AuxCallback<AuxVParseResult> m_callback{};
};

// AUX-A packs in private_stream_2 PES packets.
class AuxAPESParser {
public:
    HRESULT SetCallback(void (*function)(const AuxAParseResult*, void*), void* context);
    // 1 (nothing parsed) for data that is no AUX-A packet.
    HRESULT Parse(const uint8_t* data, uint32_t n);

private:
    AuxCallback<AuxAParseResult> m_callback{};
};

struct AuxVPESRecord {
    AuxVRecord Record;
    CameraPackSet Packs;  // empty when none parsed
};

// E_FAIL when the data is no AUX-V PES packet.
HRESULT ParseAuxVFromPES(const uint8_t* data, uint32_t n, AuxVPESRecord* out);

// ---- Embedded packs (181-byte private data of the 720p adaptation fields) ----

inline constexpr uint32_t kEmbeddedPackBytes = 181;

// EmbeddedPackRecord::Mask bits.
namespace EmbeddedPack {
inline constexpr uint8_t Pack11 = 0x01;
inline constexpr uint8_t RecDate = 0x02;
inline constexpr uint8_t RecTime = 0x04;
inline constexpr uint8_t Pack14 = 0x08;
inline constexpr uint8_t Pack15 = 0x10;
inline constexpr uint8_t Shutter = 0x20;
}  // namespace EmbeddedPack

struct EmbeddedPackRecord {
    uint8_t Mask;
    uint64_t TimeValue;  // 33 bits
    uint8_t Pack11;
    uint8_t RecDate[4];  // time zone, day, weekday and month, year bytes
    uint8_t RecTime[4];  // frames, seconds, minutes, hours bytes
    uint8_t Pack14[4];
    uint8_t Pack15[4];
    uint16_t Shutter;
};

// E_POINTER; E_INVALIDARG for fewer than 181 bytes or no FF FE/FF start.
HRESULT ParseEmbeddedPacks(EmbeddedPackRecord* record, const uint8_t* data, uint32_t n);

// ---- "DVPK" pack lists ----

// DVPKRecord::Presence bits.
namespace DVPKPresence {
inline constexpr uint8_t RecDate = 0x01;
inline constexpr uint8_t RecTime = 0x02;
inline constexpr uint8_t TimeCode = 0x04;
}  // namespace DVPKPresence

struct DVPKRecord {
    uint8_t RecDate[4];      // pack 0x92 data
    uint8_t RecTime[4];      // pack 0x93 data
    uint8_t TimeCode[4];     // pack 0x13 data
    uint8_t BinaryGroup[4];  // pack 0x14 data
    uint8_t HasBinaryGroup;
    uint8_t Presence;
    uint8_t Flags;  // bits 0-2: bits 7, 6, 5 of the list's flag byte
};

// E_POINTER; E_INVALIDARG unless n is 5 plus whole packs, the list starts
// with "DVPK" and the flag byte's low five bits are set.
HRESULT ParseDVPKList(DVPKRecord* record, const uint8_t* data, uint32_t n);

struct EmbeddedParseResult {
    uint32_t Status;
    const EmbeddedPackRecord* Record;
    const uint8_t* Data;
    uint32_t Size;
};

struct DVPKParseResult {
    uint32_t Status;
    const void* Reserved;  // always null
    const uint8_t* Data;
    uint32_t Size;
    const DVPKRecord* Record;
};

class EmbeddedPackParser {
public:
    // Any pointers, null ones too.
    HRESULT SetCallback(void (*function)(const EmbeddedParseResult*, void*), void* context);
    // E_INVALIDARG (with status 2 to the callback) unless n is 181.
    HRESULT Parse(const uint8_t* data, uint32_t n);

private:
    AuxCallback<EmbeddedParseResult> m_callback{};
};

class DVPKListParser {
public:
    HRESULT SetCallback(void (*function)(const DVPKParseResult*, void*), void* context);
    HRESULT Parse(const uint8_t* data, uint32_t n);

private:
    AuxCallback<DVPKParseResult> m_callback{};
};

// ---- Recording date and time ----

// Two-digit year, month, day, hours, minutes, seconds; kAuxNone when unknown.
struct AuxDateTime {
    uint8_t Year, Month, Day, Hours, Minutes, Seconds;
};

void ClearAuxDateTime(AuxDateTime* value);
bool IsAuxDateTimeValid(const AuxDateTime& value);
// E_FAIL without a recording date and time; E_POINTER for a null out.
HRESULT GetAuxDateTime(const AuxVRecord& record, AuxDateTime* out);
HRESULT GetAuxDateTime(const EmbeddedPackRecord& record, AuxDateTime* out);
HRESULT GetAuxDateTime(const DVPKRecord& record, AuxDateTime* out);
HRESULT GetRecSystemTime(const AuxVRecord& record, SYSTEMTIME* out);
HRESULT GetRecSystemTime(const EmbeddedPackRecord& record, SYSTEMTIME* out);
HRESULT GetRecSystemTime(const DVPKRecord& record, SYSTEMTIME* out);
// E_FAIL also when SystemTimeToFileTime refuses the time.
HRESULT GetRecFileTime(const AuxVRecord& record, FILETIME* out);
HRESULT GetRecFileTime(const EmbeddedPackRecord& record, FILETIME* out);
HRESULT GetRecFileTime(const DVPKRecord& record, FILETIME* out);

uint32_t SecondsOfDay(const AuxDateTime& value);
uint64_t SecondsSince1900(const AuxDateTime& value);
// 1 when year, month or day differ, 0 when not; E_FAIL for an invalid one.
HRESULT DatesDiffer(const AuxDateTime& a, const AuxDateTime& b);
// 0 when b is a or one second after it, 1 otherwise; E_FAIL for an invalid one.
HRESULT HasTimeGap(const AuxDateTime& a, const AuxDateTime& b);

// ---- Title time-code continuity ----

struct AuxVStatusRecord {
    uint32_t Status;  // 1: parsed
    AuxVRecord Record;
};

struct TTCContinuityRequest {
    const AuxVStatusRecord* Previous;
    uint32_t Pictures;  // between the two records
    uint8_t Pulldown;
    const AuxVStatusRecord* Current;
};

struct TTCGapReport {
    uint8_t PreviousHours, PreviousMinutes, PreviousSeconds, PreviousFrames, PreviousMode;
    uint8_t ExpectedHours, ExpectedMinutes, ExpectedSeconds, ExpectedFrames, ExpectedMode;
    uint8_t FoundHours, FoundMinutes, FoundSeconds, FoundFrames, FoundMode;
};

// 0 when the current TTC is the previous one moved on by the pictures
// between them (a quarter more under 3:2 pulldown), 1 when not (the report,
// when given, says what was expected); E_NOTIMPL unless both records were
// parsed, E_FAIL when a TTC cannot be read.
HRESULT CheckTTCContinuity(const TTCContinuityRequest* request, TTCGapReport* report);

}  // namespace NS_ParseTS3

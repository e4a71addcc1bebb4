#pragma once

// What the transport-stream library keeps of an MPEG-2 video elementary
// stream (ISO/IEC 13818-2): the sequence, GOP and picture header records, the
// access-unit record of one coded picture, their parsers, the questions the
// multiplexer asks of them (rates and periods in the library's clocks, buffer
// sizes, profile and level) and their texts.

#include <cstdint>

#include "win/Bstr.h"
#include "win/WinTypes.h"

namespace NS_ParseTS3 {

// A plain value record (32 bytes; the mux configuration begins with one).
// Clear it before parsing; the fields from HasSequenceExtension on mean
// something only when it is 1.
struct MPEG2SequenceInfo {
    uint16_t HorizontalSize;  // with horizontal_size_extension in bits 12-13
    uint16_t VerticalSize;    // with vertical_size_extension in bits 12-13
    uint64_t BitRateValue;    // with bit_rate_extension in bits 18-29; 400 bit/s units
    uint8_t AspectRatioInformation;
    uint8_t FrameRateCode;
    uint32_t VBVBufferSize;  // with vbv_buffer_size_extension in bits 10-17; 16,384-bit units
    uint8_t HasSequenceExtension;
    uint8_t ProfileAndLevel;
    uint8_t ProgressiveSequence;
    uint8_t ChromaFormat;
    uint8_t FrameRateExtensionN;
    uint8_t FrameRateExtensionD;
};
static_assert(sizeof(MPEG2SequenceInfo) == 32);

// The time_code and flags of a group of pictures header.
struct MPEG2GOPInfo {
    uint8_t BrokenLink;
    uint8_t ClosedGOP;
    uint8_t DropFrame;
    uint8_t Hours;
    uint8_t Minutes;
    uint8_t Seconds;
    uint8_t Pictures;
};

// Flags of MPEG2PictureInfo.
inline constexpr uint32_t kPictureProgressiveFrame = 0x01;
inline constexpr uint32_t kPictureRepeatFirstField = 0x02;
inline constexpr uint32_t kPictureTopFieldFirst = 0x04;
inline constexpr uint32_t kPictureTopField = 0x10;     // picture_structure 1
inline constexpr uint32_t kPictureBottomField = 0x20;  // 2
inline constexpr uint32_t kPictureFrame = 0x40;        // 3
inline constexpr uint32_t kPictureStructureMask = 0x70;
inline constexpr uint32_t kPictureHasCodingExtension = 0x80000000u;

struct MPEG2PictureInfo {
    uint16_t TemporalReference;
    char PictureType;   // 'I', 'P' or 'B'
    uint16_t VBVDelay;  // 90 kHz; 0xFFFF as coded
    // Bits 0-6 mean something only with kPictureHasCodingExtension.
    uint32_t Flags;
};

void MarkPictureCodingExtension(MPEG2PictureInfo& info);
// 1 sets, anything else clears.
void SetProgressiveFrame(MPEG2PictureInfo& info, uint32_t value);
void SetRepeatFirstField(MPEG2PictureInfo& info, uint32_t value);
void SetTopFieldFirst(MPEG2PictureInfo& info, uint32_t value);
// 0 clears the structure bits; 1, 2, 3 set exactly one of them.
void SetPictureStructure(MPEG2PictureInfo& info, uint32_t structure);

// Headers an access unit holds (VideoAUInfo::HeaderMask).
namespace VideoAUHeader {
inline constexpr uint32_t Sequence = 0x1;
inline constexpr uint32_t GOP = 0x2;
inline constexpr uint32_t Picture = 0x4;
}  // namespace VideoAUHeader

// Optional values of an access unit (VideoAUInfo::OptionalMask).
namespace VideoAUOptional {
inline constexpr uint32_t PTS = 0x1;
inline constexpr uint32_t DTS = 0x2;
inline constexpr uint32_t TrickMode = 0x4;
}  // namespace VideoAUOptional

// Which header starts an access unit (VideoAUInfo::FirstHeader).
inline constexpr uint32_t kFirstHeaderSequence = 1;
inline constexpr uint32_t kFirstHeaderGOP = 2;
inline constexpr uint32_t kFirstHeaderPicture = 3;

inline constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

// One coded picture with the headers in front of it, as the access-unit
// assembler delivers it.
struct VideoAUInfo {
    uint32_t HeaderMask = 0;
    MPEG2SequenceInfo Sequence{};
    MPEG2GOPInfo GOP{};
    MPEG2PictureInfo Picture{};
    uint64_t PTS = 0;  // 90 kHz
    uint64_t DTS = 0;
    uint8_t TrickMode = 0;  // the DSM trick-mode byte of the carrying PES packet
    uint32_t OptionalMask = 0;
    uint32_t FirstHeader = 0;
    uint32_t GOPOffset = kNoOffset;  // from the first byte of the access unit
    uint32_t PictureOffset = kNoOffset;

    void Clear();

    // data is one access unit, from its first start code; any of the three
    // values may be null.
    HRESULT Parse(const uint8_t* data, uint32_t n, const uint64_t* pts, const uint64_t* dts,
                  const uint8_t* trickMode);

    char GetPictureType() const;  // ' ' without a picture
    bool GetSequence(MPEG2SequenceInfo* out) const;
    bool GetGOP(MPEG2GOPInfo* out) const;
    bool GetPicture(MPEG2PictureInfo* out) const;
    // False when absent; a null out only asks whether the value is there.
    bool GetPTS(uint64_t* out) const;
    bool GetDTS(uint64_t* out) const;
    bool GetTrickMode(uint8_t* out) const;
    // A null value clears it.
    void SetPTS(const uint64_t* value);
    void SetDTS(const uint64_t* value);
    void SetTrickMode(const uint8_t* value);
    // Overwrite the records; the masks stay.
    void SetSequence(const MPEG2SequenceInfo& sequence) { Sequence = sequence; }
    void SetPicture(const MPEG2PictureInfo& picture) { Picture = picture; }
    bool GetGOPOffset(uint32_t* out) const;
    bool GetPictureOffset(uint32_t* out) const;
};

// Parsers: 0, E_INVALIDARG (too short, wrong start code, a marker bit 0, a
// picture type other than I, P, B), E_FAIL (a required header missing),
// E_POINTER. A record is left partly written after an error.
HRESULT ParseSequenceHeader(const uint8_t* data, uint32_t n, MPEG2SequenceInfo* out);
HRESULT ParseGOPHeader(const uint8_t* data, uint32_t n, MPEG2GOPInfo* out);
HRESULT ParsePictureHeader(const uint8_t* data, uint32_t n, MPEG2PictureInfo* out);

// Frames per second, with the frame-rate extension; -1.0 for a code outside
// 1..8.
double GetFrameRate(const MPEG2SequenceInfo& info);
double GetFramePeriodMs(const MPEG2SequenceInfo& info);
// The periods follow frame_rate_code alone; 0 (or -1.0) outside 1..8.
uint64_t GetFramePeriod27MHz(const MPEG2SequenceInfo& info);
int32_t GetFramePeriod90kHz(const MPEG2SequenceInfo& info);
double GetFramePeriod90kHzExact(const MPEG2SequenceInfo& info);
int32_t GetFramePeriod100ns(const MPEG2SequenceInfo& info);
double GetFramePeriod100nsExact(const MPEG2SequenceInfo& info);
uint64_t GetByteRate(const MPEG2SequenceInfo& info);  // bytes/s
uint64_t GetBitRate(const MPEG2SequenceInfo& info);   // bit/s
uint32_t GetVBVBufferBytes(const MPEG2SequenceInfo& info);
int8_t GetProfile(const MPEG2SequenceInfo& info);        // 1 High .. 5 Simple, else -1
int8_t GetLevel(const MPEG2SequenceInfo& info);          // 4, 6, 8, 10, else -1
uint8_t GetChromaFormat(const MPEG2SequenceInfo& info);  // 1, 2, 3, else 0
uint8_t GetAspectRatio(const MPEG2SequenceInfo& info);   // 2, 3, 4, else 0
bool IsSequenceInfoEmpty(const MPEG2SequenceInfo& info);
bool IsSequenceInfoValid(const MPEG2SequenceInfo& info);

// Properties compared by CompareSequenceInfo.
inline constexpr uint32_t kCompareHorizontalSize = 0x01;
inline constexpr uint32_t kCompareVerticalSize = 0x02;
inline constexpr uint32_t kCompareAspectRatio = 0x04;
inline constexpr uint32_t kCompareFramePeriod = 0x08;
inline constexpr uint32_t kCompareProgressive = 0x10;  // both need a sequence extension
inline constexpr uint32_t kCompareBitRate = 0x20;
inline constexpr uint32_t kCompareProfileAndLevel = 0x40;  // both need a sequence extension

bool CompareSequenceInfo(const MPEG2SequenceInfo& a, const MPEG2SequenceInfo& b, uint32_t mask);
void ClearSequenceInfo(MPEG2SequenceInfo& info);

const char* ProfileName(int8_t profile);
const char* LevelName(int8_t level);
const char* AspectRatioName(uint8_t aspectRatio);
const char* ChromaFormatName(uint8_t chromaFormat);

// Newly allocated texts, each item ending with the separator; null without
// memory.
BSTR DumpSequenceInfo(const MPEG2SequenceInfo& info, const char16_t* separator);
BSTR DumpGOPInfo(const MPEG2GOPInfo& gop, const char16_t* separator);
// Into the caller's buffer, always terminated; E_INVALIDARG for a null
// buffer or count 0.
HRESULT DumpVideoAUInfo(const VideoAUInfo& info, char16_t* buffer, uint32_t count);

}  // namespace NS_ParseTS3

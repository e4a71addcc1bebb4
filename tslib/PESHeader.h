#pragma once

// The read side of the PES layer (ISO/IEC 13818-1): the parsed PES header
// record, the classes of stream ids, the record that says where data came
// from in a file, and their texts.

#include <cstdint>

#include "win/WinTypes.h"

namespace NS_ParseTS3 {

inline constexpr uint64_t kNoTimestamp = ~uint64_t(0);

struct PESHeaderInfo {
    uint16_t Valid = 0;  // 1 once a header was parsed
    uint16_t Reserved = 0;
    uint16_t HeaderLength = 0;    // PES_header_data_length + 9
    uint16_t StreamId = 0;        // the start code's last byte with 0x100
    uint64_t PTS = kNoTimestamp;  // 90 kHz
    uint64_t DTS = kNoTimestamp;
    uint8_t HasTrickMode = 0;
    uint8_t TrickModeByte = 0;

    void Clear();

    bool IsValid() const { return Valid == 1; }
    bool GetPTS(uint64_t* out) const;  // false unless valid and set
    bool GetDTS(uint64_t* out) const;
    bool GetPTS27MHz(uint64_t* out) const;
    bool GetDTS27MHz(uint64_t* out) const;
    bool HasPTS() const { return GetPTS(nullptr); }
    bool HasDTS() const { return GetDTS(nullptr); }
    bool HasPTSOrDTS() const { return HasPTS() || HasDTS(); }
    bool GetHasTrickMode() const { return HasTrickMode == 1; }
    uint8_t GetTrickModeControl() const { return uint8_t(TrickModeByte >> 5); }
    uint8_t GetTrickModeByte() const { return TrickModeByte; }
};

// Checks every marker bit of the header at data. E_INVALIDARG for fewer than
// the 9 bytes of a header's fixed part (6 for a stream without an optional
// header), a prefix other than 00 00 01, a flag or marker that is wrong, or a
// stamp or trick-mode byte that lies beyond the n bytes or beyond the
// header's own length. Streams without an optional header (class 3) answer 0
// with Valid 0.
HRESULT ParsePESHeader(PESHeaderInfo* info, const uint8_t* data, uint32_t n);

// 0 video, 1 audio, 2 other with an optional PES header, 3 without one.
uint32_t GetStreamClass(uint8_t streamId);

// A valid record with the given stamps (absent ones all ones).
void MakePESHeaderInfo(PESHeaderInfo* info, const uint64_t* pts, const uint64_t* dts);

// True when the byte's top three bits are 100 or less.
bool IsTopBitsAtMost100(uint8_t byte);

inline constexpr uint32_t kPositionNone = 0;
inline constexpr uint32_t kPositionTransportPacket = 1;
inline constexpr uint32_t kPositionStreamPacket = 2;

struct StreamPosition {
    uint32_t Kind = kPositionNone;
    uint64_t PacketNumber = 0;
    uint64_t FilePosition = 0;

    void Clear() { *this = StreamPosition{}; }
};

void SetTransportPosition(StreamPosition* position, uint64_t packet, uint64_t filePosition);
void SetStreamPosition(StreamPosition* position, uint64_t packet, uint64_t filePosition);
bool IsPositionValid(const StreamPosition& position);  // kind 1 or 2
bool IsPositionSet(const StreamPosition& position);    // kind not 0

// Texts into the caller's buffer, always terminated; the formatter's count
// (TSUtil.h).
int32_t StreamPositionText(const StreamPosition& position, char* buffer, uint32_t count);
int32_t PESHeaderInfoText(const PESHeaderInfo& info, char* buffer, uint32_t count);
int32_t PESTimestampText(const PESHeaderInfo& info, char* buffer, uint32_t count);
int32_t PESTimestampText(const PESHeaderInfo& info, char16_t* buffer, uint32_t count);

}  // namespace NS_ParseTS3

#pragma once

// Cuts an MPEG-2 video byte stream that arrives in chunks of any size into
// access units: one coded picture with the sequence and GOP headers in front
// of it. Each unit is copied into a buffer its owner lends and handed back
// through a callback; nothing is allocated. Up to three bytes of a start-code
// prefix cut by a chunk boundary are held back (as a count: they are always
// the first bytes of 00 00 01).

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/PESHeader.h"

namespace NS_ParseTS3 {

// VideoAUResult::Status
inline constexpr uint32_t kAUResultPacketOK = 1;
inline constexpr uint32_t kAUResultFlushed = 2;
inline constexpr uint32_t kAUResultPacketBufferOverflow = 3;
inline constexpr uint32_t kAUResultPacketInvalid = 4;
inline constexpr uint32_t kAUResultCleared = 5;

// "PacketOK", "Flushed", "PacketBufferOverflow", "PacketInvalid", "Cleared";
// "invalid" for any other value.
const char* AUResultStatusName(uint32_t status);

struct VideoAUResult {
    uint32_t Status = 0;
    const VideoAUInfo* Info = nullptr;  // null when no buffer was lent (and when cleared)
    uint8_t* Buffer = nullptr;
    uint32_t Capacity = 0;
    uint32_t Stored = 0;
    uint32_t Offered = 0;  // everything that belonged to the unit, stored or not
    uint64_t Cookie = 0;
    StreamPosition Position;
};

struct VideoAUAssemblerCallbacks {
    void (*GetBuffer)(uint8_t** buffer, uint32_t* capacity, void* context) = nullptr;
    void* Context = nullptr;
    // Used instead of GetBuffer when set; the cookie comes back with the unit.
    void (*GetBufferEx)(uint8_t** buffer, uint32_t* capacity, uint64_t* cookie,
                        void* context) = nullptr;
    void* Reserved = nullptr;
    // The buffer is the owner's again once this returns.
    void (*Deliver)(const VideoAUResult* result, void* deliverContext) = nullptr;
    void* DeliverContext = nullptr;
};

struct VideoAUPushRecord {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    const PESHeaderInfo* PESHeader = nullptr;
    const StreamPosition* Position = nullptr;
};

inline constexpr uint8_t kNoTrickMode = 255;

class VideoAUAssembler {
public:
    VideoAUAssembler() = default;
    ~VideoAUAssembler();
    VideoAUAssembler(const VideoAUAssembler&) = delete;
    VideoAUAssembler& operator=(const VideoAUAssembler&) = delete;

    // E_POINTER for null, E_INVALIDARG without a getter or Deliver.
    HRESULT SetCallbacks(const VideoAUAssemblerCallbacks* callbacks);

    // The stamps go to the first unit that opens during this call. 0;
    // E_POINTER for null data with n > 0, E_UNEXPECTED before SetCallbacks.
    HRESULT Push(const uint8_t* data, uint32_t n, const uint64_t* pts, const uint64_t* dts,
                 uint8_t trickMode, const StreamPosition* position);
    // The PES header's PTS, DTS and trick-mode byte, each when present.
    HRESULT PushPES(const VideoAUPushRecord* record);
    // End of stream: the open unit is delivered as Flushed.
    HRESULT Flush();
    // Hands an open buffer back as Cleared and forgets everything.
    void Clear();
    // Forgets everything without delivering.
    void Reset();

    // E_FAIL without an open unit; absent stamps answer all ones.
    HRESULT GetTimestamps(uint64_t* pts, uint64_t* dts) const;

private:
    struct Stamps {
        const uint64_t* PTS;
        const uint64_t* DTS;
        uint8_t TrickMode;
        const StreamPosition* Position;
    };
    // A wanted start code begun by held bytes and completed by the data.
    struct Boundary {
        bool Match = false;
        uint32_t Lead = 0;  // held bytes in front of the start code
        uint32_t Used = 0;  // bytes of the data it takes
        uint8_t Code = 0;
    };

    Boundary MatchBoundary(const uint8_t* data, uint32_t n, bool pictureOnly) const;
    void Append(const uint8_t* data, uint32_t n);
    void AppendPrefix(uint32_t n);  // the first n bytes of 00 00 01
    void KeepBackAppend(const uint8_t* data, uint32_t n);
    void FlushCarry();
    // Held bytes and data too short to tell whether they begin a start code:
    // appends (or drops) what cannot, holds the rest. The data is used up.
    void HoldShort(const uint8_t* data, uint32_t n, bool append);
    void Open(uint8_t code, Stamps& stamps);
    // The unit's buffer and counts as a result; the assembler holds none after.
    VideoAUResult TakeUnit(uint32_t status);
    void Deliver(bool flushing);
    void Forget();

    VideoAUAssemblerCallbacks m_callbacks{};
    bool m_hasCallbacks = false;

    bool m_open = false;  // a buffer was asked for this unit
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint64_t m_cookie = 0;
    uint32_t m_stored = 0;
    uint32_t m_offered = 0;
    uint32_t m_openedBy = 0;  // 0 idle, 1 sequence header, 2 picture, 3 GOP header
    uint8_t m_pictureSeen = 0;
    uint8_t m_attached = 0;  // bit 0 PTS, 1 DTS, 2 trick mode, 3 position
    uint64_t m_pts = 0;
    uint64_t m_dts = 0;
    uint8_t m_trickMode = 0;
    StreamPosition m_position;
    uint32_t m_carry = 0;
    VideoAUInfo m_info;
};

}  // namespace NS_ParseTS3

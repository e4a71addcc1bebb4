#pragma once

// Models of the receiver's buffers (the transport-stream system target
// decoder of ISO/IEC 13818-1) that pace the multiplexer: it advances them with
// its clock, asks them before each video or audio packet, and feeds them every
// payload it sends. Times are 27 MHz ticks, sizes bytes, rates bit/s.

#include <cstdint>

#include "win/WinTypes.h"

namespace NS_ParseTS3 {

// A model cannot size the decoded access unit: it is the last one recorded
// (the next one, which ends it, has not arrived).
inline constexpr HRESULT kTSTDUnknownAccessUnitSize = static_cast<HRESULT>(0xC0000001u);

inline constexpr uint64_t kNoTime = ~uint64_t(0);
inline constexpr uint32_t kNoSendAhead = 0xFFFFFFFFu;

// Access units waiting in a buffer, in arrival order. The entries fill the
// slots from the first one on and keep no gaps (a removal moves the later
// ones down), so the table keeps them as a ring with a count; positions move
// down together through one shared offset, and the lookups that the buffer
// models make per packet read only the first entry while the table stays in
// DTS (and position) order, as it does when access units arrive in decode
// order. Each operation answers as a scan of the 150 slots would.
class AccessUnitTable {
public:
    static constexpr uint32_t kSlots = 150;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

    struct Entry {
        uint64_t DTS;
        uint32_t Position;
        uint32_t HeaderBytes;
        uint32_t Length;  // up to the next entry's position
        bool HasLength;   // false for the last entry
    };

    AccessUnitTable() { Clear(); }
    void Clear();
    // False (nothing added) when all slots are taken. A position of kEmpty
    // marks a slot empty: such an entry is never seen.
    bool Add(uint64_t dts, uint32_t position, uint32_t headerBytes = 0);
    // The first entry in slot order whose DTS <= time; -1 when none.
    int32_t FindDue(uint64_t time) const;
    // The first entry whose position is below bytes; -1 when none.
    int32_t FindBefore(uint32_t bytes) const;
    bool Get(int32_t slot, Entry* out) const;
    void Remove(int32_t slot);
    // Positions move by the count; a shift down stops at 0.
    void ShiftDown(uint32_t bytes);
    void ShiftUp(uint32_t bytes);
    uint32_t Count() const { return m_count; }

private:
    uint32_t Index(uint32_t slot) const { return (m_head + slot) % kSlots; }
    uint32_t PositionAt(uint32_t slot) const;
    void CheckOrder();

    uint64_t m_dts[kSlots];
    uint64_t m_position[kSlots];  // the position plus m_shift at the time it was set
    uint32_t m_header[kSlots];
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    uint64_t m_shift = 0;
    bool m_dtsOrdered = true;        // DTS non-decreasing by slot
    bool m_positionsOrdered = true;  // positions non-decreasing by slot
};

struct VESBufSimParams {
    uint32_t BufferSize;    // main buffer
    uint32_t TransferRate;  // Rx (neither model uses it)
    uint32_t LeakRate;      // Rbx, main buffer -> elementary buffer
    uint32_t VBVBytes;      // elementary buffer
    uint64_t StartTime;
    uint32_t BitRate;  // of the sequence header
    uint8_t CheckEmptyOncePerSecond;
    uint32_t EmptyThreshold;
    uint32_t DelayMs;
    uint8_t LimitDTSDistance;
    uint8_t KeepEBHeadroom;
    uint32_t AcceptMargin;  // free main-buffer bytes below which data waits
};

struct VESBufSimAccessUnit {
    uint32_t PESBytes;     // the PES packet with its header
    uint32_t HeaderBytes;  // the PES header
    uint64_t DTS;          // 27 MHz
    uint32_t SendAhead;    // vbv_delay x 300, or kNoSendAhead
};

// The video model the mux core asks.
class VESBufSimBase {
public:
    virtual ~VESBufSimBase() = default;
    virtual HRESULT Init(const VESBufSimParams* params) = 0;
    // The access unit whose PES packet opens next.
    virtual HRESULT SetAccessUnit(const VESBufSimAccessUnit* au) = 0;
    virtual HRESULT AdvanceTo(uint64_t time) = 0;
    // The payload of the packet that starts the access unit's PES packet.
    virtual HRESULT AddFirstBytes(uint32_t bytes, const VESBufSimAccessUnit* au) = 0;
    virtual HRESULT AddBytes(uint32_t bytes) = 0;
    // Non-zero when the next payload must wait.
    virtual HRESULT CannotAccept(uint32_t bytes) = 0;
};

// Rate limiter: an access unit's bytes go no earlier than its vbv_delay
// before its DTS, and the elementary-stream bytes never run ahead of the
// stream's bit rate on average since the first byte.
class VESBufSim_CBR final : public VESBufSimBase {
public:
    HRESULT Init(const VESBufSimParams* params) override;
    HRESULT SetAccessUnit(const VESBufSimAccessUnit* au) override;
    HRESULT AdvanceTo(uint64_t time) override;
    HRESULT AddFirstBytes(uint32_t bytes, const VESBufSimAccessUnit* au) override;
    HRESULT AddBytes(uint32_t bytes) override;
    HRESULT CannotAccept(uint32_t bytes) override;

private:
    void ClearAccessUnit();

    VESBufSimParams m_params{};
    uint64_t m_now = 0;
    VESBufSimAccessUnit m_au{};
    uint32_t m_auSent = 0;
    uint64_t m_firstByteTime = kNoTime;
    uint64_t m_payloadTotal = 0;
    uint64_t m_headerTotal = 0;
};

// The standard's leak method: a main buffer drained at Rbx into the
// elementary buffer, from which access units leave at their DTS. Its tables
// of waiting access units are of the given kind (AccessUnitTable; a test
// compares it with others); TSTDLeakMethod.h holds the definitions.
template <typename Table>
class VESBufSim_LeakMethodOn final : public VESBufSimBase {
public:
    HRESULT Init(const VESBufSimParams* params) override;
    HRESULT SetAccessUnit(const VESBufSimAccessUnit* au) override;
    // S_FALSE (nothing changed) at the current time.
    HRESULT AdvanceTo(uint64_t time) override;
    HRESULT AddFirstBytes(uint32_t bytes, const VESBufSimAccessUnit* au) override;
    HRESULT AddBytes(uint32_t bytes) override;
    HRESULT CannotAccept(uint32_t bytes) override;

    // Bytes held, for inspection.
    uint32_t MainBufferBytes() const { return m_mainBytes + m_mainHeaderBytes; }
    uint32_t ElementaryBufferBytes() const { return m_ebBytes; }

private:
    struct EmptyTracker {
        uint32_t threshold = 0;
        uint64_t reachedTime = kNoTime;
        uint64_t accumulated = 0;
        uint64_t lastTime = kNoTime;
        bool wasEmpty = false;
        void Reset();
        void Update(uint32_t bytes, uint64_t time);
    };

    uint32_t FreeMainBytes() const;
    void Leak(uint64_t ticks);
    bool EmptyRuleHolds();

    uint64_t m_currentDTS = kNoTime;
    VESBufSimParams m_params{};
    uint64_t m_now = 0;
    uint32_t m_mainBytes = 0;
    uint32_t m_mainHeaderBytes = 0;
    Table m_mainTable;
    uint32_t m_ebBytes = 0;
    Table m_ebTable;
    EmptyTracker m_tracker;
    bool m_windowArmed = false;
    uint32_t m_acceptMargin = 0;
};

using VESBufSim_LeakMethod = VESBufSim_LeakMethodOn<AccessUnitTable>;
extern template class VESBufSim_LeakMethodOn<AccessUnitTable>;

// The standard's audio T-STD: a 512-byte transport buffer drained at
// 2 Mbit/s in front of the main buffer.
class AudioTSTDBuffer {
public:
    static constexpr uint32_t kTransportBufferBytes = 512;
    static constexpr uint32_t kDefaultMainBufferBytes = 3584;

    HRESULT Init(uint32_t mainBufferBytes, uint64_t startTime);
    // E_INVALIDARG (nothing changed) for a time before the last one.
    HRESULT AdvanceTo(uint64_t time);
    uint32_t AcceptableBytes() const;
    // A DTS (27 MHz) marks the start of an access unit.
    HRESULT AddBytes(uint32_t bytes, const uint64_t* dts);
    // One transport packet carrying `payload` bytes of the PES packet: the
    // whole 188 bytes enter the transport buffer (ISO/IEC 13818-1 2.4.2.3),
    // only the payload reaches the main buffer.
    HRESULT AddPacket(uint32_t payload, const uint64_t* dts);

    uint32_t MainBufferBytes() const { return m_mainBytes; }
    uint32_t TransportBufferBytes() const { return m_transportBytes; }

private:
    HRESULT Add(uint32_t transportBytes, uint32_t mainBytes, const uint64_t* dts);

    uint32_t m_mainSize = kDefaultMainBufferBytes;
    uint64_t m_startTime = 0;
    uint32_t m_transportBytes = 0;
    uint64_t m_lastTime = 0;
    uint32_t m_mainBytes = 0;
    AccessUnitTable m_table;
};

}  // namespace NS_ParseTS3

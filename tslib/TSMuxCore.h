#pragma once

// The scheduler of the multiplexer: turns access units (each already a whole
// PES packet), PSI payloads and queued private PES packets into a
// constant-rate transport stream. Time runs in 27 MHz ticks, one packet slot
// after the other; every slot emits exactly one 188-byte packet: the PCR when
// it is due, else a due private packet, else video or audio as the T-STD
// models allow, else a due table, else a null packet. It owns no thread and no
// I/O: units and output buffers come through the mux context's callbacks.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "win/Sync.h"
#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/PacketWriter.h"
#include "tslib/TSTDBuffer.h"

namespace NS_ParseTS3 {

// Packet kinds handed to the packet callback.
namespace TSMuxPacketKind {
inline constexpr uint32_t Table = 16;
inline constexpr uint32_t Video = 17;
inline constexpr uint32_t Audio = 18;
inline constexpr uint32_t Null = 19;
inline constexpr uint32_t PCR = 20;
inline constexpr uint32_t Private = 21;
}  // namespace TSMuxPacketKind

// Answers of a get callback.
inline constexpr int32_t kTSMuxUnit = 1;
inline constexpr int32_t kTSMuxLast =
    2;  // the stream has ended (the record may carry its last unit)
inline constexpr int32_t kTSMuxFailure = 3;

inline constexpr uint32_t kNoVBVDelay = 0xFFFFFFFFu;

using TSMuxUnitStart = void (*)(const uint8_t* data, uint32_t length, uint64_t time, void* context);

// One access unit as a whole PES packet.
struct TSMuxUnit {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;  // the PES packet
    uint32_t PESHeaderLength = 0;
    uint64_t Time = 0;                // 27 MHz: the DTS (video), the PTS (audio)
    uint32_t VBVDelay = kNoVBVDelay;  // 27 MHz
    TSMuxUnitStart Start = nullptr;   // before the unit's first byte goes (video)
    void* StartContext = nullptr;
};

using TSMuxGetUnit = int32_t (*)(TSMuxUnit* unit, void* context);
using TSMuxReleaseUnit = void (*)(const uint8_t* data, uint32_t length, void* context);

struct TSMuxVideoStreamConfig {
    MPEG2SequenceInfo Sequence{};
    uint16_t PID = 0xFFFF;
    uint32_t VBVMax = 0;  // bits; 0 or all ones: the profile and level's
    TSMuxGetUnit Get = nullptr;
    void* GetContext = nullptr;
    TSMuxReleaseUnit Release = nullptr;
    void* ReleaseContext = nullptr;
};

struct TSMuxAudioStreamConfig {
    uint16_t PID = 0xFFFF;
    TSMuxGetUnit Get = nullptr;
    void* GetContext = nullptr;
    TSMuxReleaseUnit Release = nullptr;
    void* ReleaseContext = nullptr;
};

struct TSMuxPacket {
    const uint8_t* Buffer = nullptr;  // 188 bytes
    uint64_t Time = 0;
    uint32_t Kind = 0;
};

// 1 with a 188-byte buffer.
using TSMuxGetOutputBuffer = int32_t (*)(uint8_t** buffer, void* context);
// A failure ends the run with it.
using TSMuxPacketOut = HRESULT (*)(const TSMuxPacket* packet, void* context);
// report 4096 (video) or 4097 (audio) for an access unit that cannot be
// sized, 65535 else; 1 goes on.
using TSMuxModelError = int32_t (*)(uint32_t report, HRESULT code, bool video, void* context);
// 1 stops the run.
using TSMuxProgress = int32_t (*)(void* context);
// 1 with the table's payload.
using TSMuxTablePayload = int32_t (*)(const uint8_t** payload, uint32_t* length, void* context,
                                      uint32_t tableIndex);
using TSMuxTableSent = void (*)(const uint8_t* payload, uint32_t length, void* arg1, void* arg2);

inline constexpr uint32_t kRunAudioVideo = 0;
inline constexpr uint32_t kRunAudioOnly = 1;
inline constexpr uint32_t kRunVideoOnly = 2;

inline constexpr uint32_t kBufferModelLeak = 1;
inline constexpr uint32_t kBufferModelCBR = 2;

struct TSMuxParams {
    uint32_t PCRIntervalMs = 0;
    uint64_t StartTime = 0;
    uint32_t MuxRate = 0;  // bit/s
    uint16_t PCRPID = 0x1FFF;
    uint32_t BufferModel = kBufferModelCBR;
    uint32_t ModelFlags = 0;  // 16, 32, 64: the leak model's options
    uint32_t RunMode = kRunAudioVideo;
    TSMuxGetOutputBuffer GetOutputBuffer = nullptr;
    void* OutputContext = nullptr;
    TSMuxPacketOut PacketOut = nullptr;
    void* PacketContext = nullptr;
    TSMuxModelError ModelError = nullptr;
    void* ModelErrorContext = nullptr;
};

struct TSMuxTableConfig {
    double IntervalMs = 0;
    uint16_t PID = 0;
    TSMuxTablePayload Payload = nullptr;
    void* Context = nullptr;
    uint32_t TableIndex = 0;
    TSMuxTableSent AfterSend = nullptr;
    void* Arg1 = nullptr;
    void* Arg2 = nullptr;
};

struct PrivatePESElement {
    uint64_t DueTime = 0;  // 27 MHz
    uint8_t Payload[kTSPayloadBytes] = {};
    uint8_t Length = 0;
    uint8_t Writer = 0;  // 0 a payload packet, 1 transport_private_data
};

struct PrivateStreamConfig {
    uint16_t PID = 0xFFFF;
    uint32_t Capacity = 0;
};

class C_TSMuxCore {
public:
    C_TSMuxCore();
    ~C_TSMuxCore();
    C_TSMuxCore(const C_TSMuxCore&) = delete;
    C_TSMuxCore& operator=(const C_TSMuxCore&) = delete;

    HRESULT SetVideoStream(const TSMuxVideoStreamConfig* config);
    HRESULT SetAudioStream(const TSMuxAudioStreamConfig* config);
    // Queue 1 or 2.
    HRESULT SetPrivateStream(uint32_t queueIndex, const PrivateStreamConfig* config);
    // Any thread.
    HRESULT PushPrivatePES(uint32_t queueIndex, const PrivatePESElement& element);
    HRESULT SetMuxParams(const TSMuxParams* params);
    HRESULT AddPeriodicTable(const TSMuxTableConfig* table);
    void ClearTables();

    // 0 when every stream was sent whole; E_ABORT when the progress callback
    // stopped it; a failure code else.
    HRESULT Run(TSMuxProgress progress, void* context);
    void Reset();

    // The figures SetVideoStream computed, for inspection.
    uint32_t MultiplexBufferBytes() const { return m_muxBufferBytes; }
    uint32_t TransferRate() const { return m_rx; }
    uint32_t LeakRate() const { return m_leakRate; }
    double PacketPeriod() const { return m_packetPeriod; }

private:
    struct UnitState {
        TSMuxUnit Unit{};
        bool Has = false;
        uint32_t Sent = 0;
        int32_t Status = 0;  // 0 none, 1 unit, 2 last or ended, 3 failure
    };
    struct Table {
        uint16_t PID = 0xFFFF;
        uint64_t IntervalTicks = 0;
        uint8_t Continuity = 0;
        uint64_t LastSent = kNoTime;
        TSMuxTableConfig Config{};
    };
    struct PrivateQueue {
        bool Enabled = false;
        CRITICAL_SECTION Lock;
        std::vector<PrivatePESElement> Elements;
        // The elements' count, so that a slot looks at an empty queue without its lock.
        std::atomic<uint32_t> Count{0};
        uint32_t Capacity = 0;
        uint16_t PID = 0xFFFF;
        uint8_t Continuity = 0;
    };

    bool HasVideo() const { return m_videoConfig.PID != 0xFFFF; }
    bool HasAudio() const { return m_audioConfig.PID != 0xFFFF; }
    bool Finished(const UnitState& s) const { return s.Status == 2 && !s.Has; }
    bool PrivatePending();

    void FetchVideo();
    void FetchAudio();
    void Fetch(UnitState& s, TSMuxGetUnit get, void* getContext, TSMuxReleaseUnit release,
               void* releaseContext, bool video);
    void ReleaseUnits();
    HRESULT Advance(uint64_t t);
    bool VideoCanGo();
    bool AudioCanGo() const;

    HRESULT Output(uint8_t** buffer);
    HRESULT Emit(const uint8_t* buffer, uint64_t t, uint32_t kind);
    // The unit's next payload (sent gets its size); the caller counts it.
    HRESULT SendUnitPacket(UnitState& s, uint16_t pid, uint8_t& continuity, uint32_t kind,
                           uint64_t t, uint32_t* sent);
    HRESULT SendVideoPacket(uint64_t t);
    HRESULT SendAudioPacket(uint64_t t);
    HRESULT SendPCRPacket(uint64_t t);
    HRESULT SendTable(Table& table, uint64_t t);
    HRESULT SendDueTableOrNull(uint64_t t);
    // S_FALSE when nothing was due.
    HRESULT SendPrivate(PrivateQueue& queue, uint64_t t);
    // S_FALSE when neither stream could go.
    HRESULT SendVideoOrAudio(uint64_t t);
    HRESULT RunLoop(TSMuxProgress progress, void* context);
    uint64_t SlotTime() const;

    // Scheduling constants.
    uint32_t m_lookAhead = 1472;
    uint32_t m_audioRoom = 368;
    uint32_t m_audioTurn = 20;

    std::unique_ptr<VESBufSimBase> m_videoModel;
    AudioTSTDBuffer m_audioModel;

    TSMuxVideoStreamConfig m_videoConfig{};
    uint32_t m_muxBufferBytes = 0;
    uint32_t m_rx = 0;
    uint32_t m_leakRate = 0;
    uint32_t m_vbvBytes = 0;
    TSMuxAudioStreamConfig m_audioConfig{};

    TSMuxParams m_params{};
    bool m_firstPCR = true;
    double m_packetPeriod = 0;
    uint64_t m_packetCount = 0;
    uint64_t m_lastPCR = kNoTime;
    uint64_t m_pcrIntervalTicks = 0;

    uint8_t m_videoCC = 0, m_audioCC = 0, m_nullCC = 0;
    uint64_t m_videoPackets = 0, m_audioPackets = 0, m_tablePackets = 0, m_nullPackets = 0;

    UnitState m_video;
    UnitState m_audio;
    Table m_tables[4];
    PrivateQueue m_private[2];
};

}  // namespace NS_ParseTS3

#pragma once

// The mux context behind HDVTSMux_Open: configuration, the core's callbacks,
// the sources and the reader threads that feed them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "win/Sync.h"
#include "win/WinTypes.h"

#include "tslib/DVPKAuxWriter.h"
#include "tslib/ESRewriters.h"
#include "tslib/HDV2Source.h"
#include "tslib/HDVPSI.h"
#include "tslib/HDVTSMux.h"
#include "tslib/TSMuxCore.h"
#include "tslib/TSMuxSources.h"

namespace NS_ParseTS3 {

// One mux type of Configure.
struct HDVMuxTypeRow {
    uint32_t Kind;
    uint32_t DefaultRate;  // bit/s; 0 none
    uint64_t VideoStartOffset;
    uint64_t FramePeriod;  // 0: from the sequence header
};
// Null outside 1-12.
const HDVMuxTypeRow* GetHDVMuxTypeRow(uint32_t muxType);

// A thread that is joined when its owner goes.
class MuxThread {
public:
    MuxThread() = default;
    ~MuxThread() { Join(); }
    MuxThread(const MuxThread&) = delete;
    MuxThread& operator=(const MuxThread&) = delete;

    bool Start(ThreadStartRoutine body, void* argument);
    void Join();
    bool Running() const { return m_handle != nullptr; }

private:
    HANDLE m_handle = nullptr;
};

class HDVTSMuxContext {
public:
    HDVTSMuxContext();
    ~HDVTSMuxContext();
    HDVTSMuxContext(const HDVTSMuxContext&) = delete;
    HDVTSMuxContext& operator=(const HDVTSMuxContext&) = delete;

    HRESULT SetConfig(const HDVTSMuxConfigDescriptor* descriptor);
    // The core on the caller's thread; state 1 only.
    HRESULT Run(TSMuxProgress progress, void* context);
    void SetStop();

    uint32_t State() const { return m_state; }
    uint32_t Mode() const { return m_mode; }
    bool HasVideo() const { return m_hasVideo; }
    bool HasAudio() const { return m_hasAudio; }
    const HDVTSMuxConfigData& Config() const { return m_config; }
    const HDVPSIState& PSI() const { return m_psi; }
    C_TSMuxCore& Core() { return m_core; }

    // The readers' sinks. Each retries while the source is full, until the
    // reader's stop flag is set (then E_ABORT).
    HRESULT PutPicture(const SourcePutRecord& record, bool last, const std::atomic<bool>& stop);
    HRESULT PutFrame(const SourcePutRecord& record, bool last, const std::atomic<bool>& stop);
    // A reader that stops without its last unit ends its side.
    void EndVideo(const std::atomic<bool>& stop);
    void EndAudio(const std::atomic<bool>& stop);

    // The first failure is kept; later ones are dropped.
    void RecordFailure(HRESULT code, const char* text);
    HRESULT Failure() const;
    std::string FailureText() const;
    // Stays valid until the context goes: the first failure is never replaced.
    const char* FailureTextStorage() const;

    // The output installed by HDVTSMux_Open.
    static HRESULT WriteToTransportStream(const HDVTSMuxPacketRecord* packet, void* context);

private:
    HRESULT Configure(const HDVTSMuxConfigData& data, const HDVTSMuxConfigDescriptor& descriptor);
    HRESULT SetUpSources(const HDVTSMuxConfigData& data, const HDVMuxTypeRow& row,
                         const HDVPSIConfig& psi);
    HRESULT Retry(const std::atomic<bool>& stop, const auto& put);
    int32_t GetUnit(const auto& tryGet);
    void WaitForEvent();

    static int32_t GetVideo(TSMuxUnit* unit, void* context);
    static int32_t GetAudio(TSMuxUnit* unit, void* context);
    static void ReleaseVideo(const uint8_t* data, uint32_t length, void* context);
    static void ReleaseAudio(const uint8_t* data, uint32_t length, void* context);
    static int32_t TablePayload(const uint8_t** payload, uint32_t* length, void* context,
                                uint32_t tableIndex);
    static int32_t OutputBuffer(uint8_t** buffer, void* context);
    static HRESULT OnPacket(const TSMuxPacket* packet, void* context);
    static HRESULT AuxVideo(const HDV2AuxRecord* record, void* context);
    static HRESULT AuxAudio(const HDV2AuxRecord* record, void* context);
    HRESULT PushAux(uint32_t queue, const HDV2AuxRecord* record);
    static HRESULT FlagPulldown(void* context, uint8_t* data, uint32_t n, VideoAUInfo* info);
    static void OnIPicture(void* context, const uint8_t* data, uint32_t length, TSMuxUnit* unit,
                           uint64_t number);

    uint32_t m_state = 0;
    uint32_t m_mode = 0;
    C_TSMuxCore m_core;
    C_VES_TSMux_DataSource m_videoSource;
    C_Audio_TSMux_DataSource m_audioSource;
    C_HDV2_TSMux_DataSource m_hdv2Source;
    C_PulldownFlagger m_flagger;
    C_DVPKAuxWriter m_auxWriter;
    bool m_privateAux = false;  // the "DVPK" lists on their own PID
    uint8_t m_recordingDateTime[7] = {};
    uint32_t m_pulldownFlags = 0;  // the video source's pulldown timing
    uint64_t m_pulldownPeriod = 0;  // 27 MHz; 0 without pulldown
    uint64_t m_pulldownStart = 0;   // the video start offset with pulldown
    HDVPSIState m_psi{};
    HDVTSMuxConfigData m_config{};
    std::atomic<bool> m_stop{false};
    HANDLE m_event = nullptr;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    uint32_t m_options = 0;
    HDVTSMuxOutput m_output = nullptr;
    void* m_outputContext = nullptr;
    HDVTSMuxGetHook m_getHook = nullptr;
    void* m_getHookContext = nullptr;
    uint8_t m_packet[kTSPacketBytes] = {};

    mutable std::mutex m_failureLock;
    HRESULT m_failure = S_OK;
    std::string m_failureText;

public:
    // Set by HDVTSMux_Open.
    TransportStreamWriter* Writer = nullptr;
    ElementaryStreamReader* Video = nullptr;
    ElementaryStreamReader* Audio = nullptr;
};

// The configuration probes: the first sequence header (searched byte by
// byte) and the first audio frame header. E_FAIL when none is read.
HRESULT ProbeVideoSequenceHeader(ElementaryStreamReader* reader, HDVTSMuxConfigData* config);
HRESULT ProbeAudioHeader(ElementaryStreamReader* reader, HDVTSMuxConfigData* config);
// The older configuration in the 64-byte form: E_INVALIDARG when a stream
// the selection needs holds no header, E_POINTER for bytes without a pointer.
HRESULT ConvertRawConfig(const HDVTSMuxConfigDataRaw& raw, HDVTSMuxConfigData* config);

}  // namespace NS_ParseTS3

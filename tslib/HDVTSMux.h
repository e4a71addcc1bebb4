#pragma once

// The entry of the transport-stream library: HDVTSMux_Open, HDVTSMux_Run and
// HDVTSMux_Close multiplex an MPEG-2 video elementary stream and an MPEG-1
// audio elementary stream into an HDV transport stream of 188-byte packets.
// The mux context owns the core, the sources, the PSI and two reader threads
// that feed the sources while the core runs on the caller's thread. Also the
// configuration record, the mux types, the option bits and the built-in
// parameter tables of the HDV formats.

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/MpegAudio.h"

namespace NS_ParseTS3 {

// Implemented by the caller.
class ElementaryStreamReader {
public:
    virtual ~ElementaryStreamReader() = default;
    // The bytes read; fewer than n at the end of the stream.
    virtual uint32_t Read(uint8_t* buffer, uint32_t n) = 0;
    virtual void Rewind() = 0;
    // True once a read failed (then its short count is no end of stream).
    virtual bool ReadFailed() const { return false; }
};

class TransportStreamWriter {
public:
    virtual ~TransportStreamWriter() = default;
    // One 188-byte packet; a failure stops the multiplex.
    virtual HRESULT Write(const uint8_t* data, uint32_t n) = 0;
    virtual HRESULT Close() = 0;
};

struct HDVMuxBlock {
    const uint8_t* Data;
    uint32_t Length;
};

struct HDVMuxParameterTable {
    double PATIntervalMs;
    double PMTIntervalMs;
    uint32_t SITPresent;  // low byte
    uint32_t SITIntervalMs;
    HDVMuxBlock Registration;
    uint32_t Field6;
    uint32_t AuxVideoPID;
    uint32_t AuxAudioPID;
    double MuxRate;  // bit/s; 0: the kind's default
    HDVMuxBlock PartialTS;
    uint32_t SITPID;
    uint32_t ProgramNumber;  // low byte
    uint32_t PMTPID;
    uint32_t PCRPID;
    uint32_t PCRIntervalMs;
    HDVMuxBlock MaximumBitrate;
    HDVMuxBlock Private88;
    uint32_t VideoPID;
    HDVMuxBlock VideoStream;
    HDVMuxBlock VideoStreamId;
    uint32_t Field21[2];
    uint32_t AudioPID;
    HDVMuxBlock AudioStreamId;
};

enum class HDVMuxTableId {
    P720_25,     // mux type 11
    P720_2997,   // 12
    P720_50,     // 3
    P720_5994,   // 4
    I1080_2997,  // 6, also 59.94 fields
    I1080_25,    // 5, also 50 fields
    Default,
};

const HDVMuxParameterTable* GetHDVMuxParameterTable(HDVMuxTableId id);

// Option bits of the configuration.
namespace HDVMuxOption {
inline constexpr uint32_t DropNullPackets = 0x1;
inline constexpr uint32_t Pulldown23_976 = 0x2;
inline constexpr uint32_t Pulldown25 = 0x4;
inline constexpr uint32_t AllowLowerBitRate = 0x8;
inline constexpr uint32_t AllowSmallerVBV = 0x10;
inline constexpr uint32_t PrivateAux = 0x20;
inline constexpr uint32_t LeakModel = 0x100;
inline constexpr uint32_t CBRModel = 0x200;
inline constexpr uint32_t ModelFlag16 = 0x1000;
inline constexpr uint32_t ModelFlag32 = 0x2000;
inline constexpr uint32_t ModelFlag64 = 0x4000;
inline constexpr uint32_t All = 0x733F;
}  // namespace HDVMuxOption

inline constexpr uint32_t kSelectVideoAndAudio = 1;
inline constexpr uint32_t kSelectVideoOnly = 2;
inline constexpr uint32_t kSelectAudioOnly = 3;

inline constexpr uint32_t kHDVMuxConfigTag = 0x55553333;
inline constexpr uint32_t kHDVMuxConfigSize = 64;
inline constexpr uint32_t kHDVMuxConfigTagRaw = 0x22223333;
inline constexpr uint32_t kHDVMuxConfigSizeRaw = 48;

struct HDVTSMuxConfigData {
    MPEG2SequenceInfo Sequence;
    MPEGAudioHeader Audio;
    uint32_t MuxType;
    uint32_t Selection;
    uint32_t Options;
    // Day, month, year modulo 100, hour, minute, second, daylight saving;
    // unset: six bytes 0xFF and a 0.
    uint8_t RecordingDateTime[7];
    const HDVMuxParameterTable* Table;
};
static_assert(sizeof(HDVTSMuxConfigData) == 64);

// The older configuration (tag kHDVMuxConfigTagRaw): the first bytes of
// the streams instead of their parsed headers, and the default table. The
// sequence header is searched for in the video bytes, the audio bytes start
// with a frame header; a stream the selection leaves out may be empty.
struct HDVTSMuxConfigDataRaw {
    const uint8_t* VideoBytes;
    uint32_t VideoLength;
    const uint8_t* AudioBytes;
    uint32_t AudioLength;
    uint32_t MuxType;
    uint32_t Selection;
    uint32_t Options;
    uint8_t RecordingDateTime[7];
};
static_assert(sizeof(HDVTSMuxConfigDataRaw) == 48);

struct HDVTSMuxPacketRecord {
    const uint8_t* Data;
    uint32_t Size;
    uint8_t IsNull;
};
// 0 written; E_OUTOFMEMORY try later; another failure stops the multiplex.
using HDVTSMuxOutput = HRESULT (*)(const HDVTSMuxPacketRecord* packet, void* context);
using HDVTSMuxGetHook = void (*)(void* context);

struct HDVTSMuxConfigDescriptor {
    const void* Data;
    uint32_t Size;
    uint32_t Tag;
    HDVTSMuxOutput Output;
    void* OutputContext;
    HDVTSMuxGetHook GetHook;
    void* GetHookContext;
};
static_assert(sizeof(HDVTSMuxConfigDescriptor) == 48);

class HDVTSMuxContext;
using HDVTSMUXHANDLE = HDVTSMuxContext*;

// True stops the multiplex.
using HDVTSMuxProgress = bool (*)(void* context);

// Opens a context over the readers and the writer (table null: the default
// table). *handle is set whenever a context was made, also when the streams
// cannot be multiplexed: the answer then says why, Run answers the same and
// Close frees it.
HRESULT HDVTSMux_Open(HDVTSMUXHANDLE* handle, ElementaryStreamReader* videoReader,
                      ElementaryStreamReader* audioReader, uint32_t muxType,
                      TransportStreamWriter* writer, const HDVMuxParameterTable* table);
// 0 when both streams went into the transport stream whole; E_ABORT when
// the progress callback stopped it; the first failure of the configuration,
// a reader, the core or the writer otherwise. The writer is closed in every
// case.
HRESULT HDVTSMux_Run(HDVTSMUXHANDLE* handle, HDVTSMuxProgress progress, void* progressContext);
void HDVTSMux_Close(HDVTSMUXHANDLE* handle);
// The first failure as text ("" when none); valid until Close.
const char* HDVTSMux_FailureText(HDVTSMUXHANDLE handle);

}  // namespace NS_ParseTS3

#pragma once

// The program-specific information of the HDV transport stream (ISO/IEC
// 13818-1 2.4.4, and the selection information table of the partial
// transport stream): the checks that the video and audio suit the mux kind,
// and the PAT, PMT and SIT payloads the mux core repeats, each a whole
// 184-byte TS payload (pointer_field 0, one section, 0xFF stuffing).

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"
#include "tslib/MpegAudio.h"

namespace NS_ParseTS3 {

inline constexpr uint16_t kNoPID = 0xFFFF;
inline constexpr uint32_t kNoMuxRate = 0xFFFFFFFFu;
inline constexpr uint32_t kPSIPayloadBytes = 184;

// Format flags of the PSI check (the mux options behind them).
namespace PSIFormat {
inline constexpr uint32_t AllowLowerBitRate = 0x1;  // 1080i
inline constexpr uint32_t AllowSmallerVBV = 0x2;    // 1080i
inline constexpr uint32_t Allow23_976 = 0x4;
inline constexpr uint32_t Allow25 = 0x8;
}  // namespace PSIFormat

// Bytes of a descriptor as the parameter table gives them; empty is null, 0.
struct PSIBlock {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
};

struct HDVPSIConfig {
    uint32_t Kind = 0;  // 1-5
    MPEG2SequenceInfo Sequence{};
    MPEGAudioHeader Audio{};
    uint16_t VideoPID = kNoPID;
    uint16_t AudioPID = kNoPID;
    uint16_t AuxVideoPID = kNoPID;
    uint16_t AuxAudioPID = kNoPID;
    uint16_t PCRPID = kNoPID;
    uint16_t PrivateAuxPID = kNoPID;
    uint32_t MuxRate = kNoMuxRate;  // bit/s
    uint32_t FormatFlags = 0;
    PSIBlock Registration;
    PSIBlock MaximumBitrate;
    PSIBlock Private88;
    PSIBlock PartialTS;
    PSIBlock VideoStream;
    PSIBlock VideoStreamId;
    PSIBlock AudioStreamId;
    uint16_t ProgramNumber = 1;
    uint8_t SITFlag = 0;
    uint32_t MuxType = 0;
};

struct HDVPSIState {
    uint8_t PAT[kPSIPayloadBytes];
    uint32_t PATLength = 0;
    uint8_t PMT[kPSIPayloadBytes];
    uint32_t PMTLength = 0;
    uint8_t SIT[kPSIPayloadBytes];
    uint32_t SITLength = 0;
    uint32_t Kind = 0;
};

class PATBuilder {
public:
    static constexpr uint32_t kMaxPrograms = 4;
    // A fifth program is E_FAIL.
    HRESULT AddProgram(uint16_t programNumber, uint16_t pid);
    // E_FAIL when the section does not fit.
    HRESULT Payload(uint8_t* out, uint32_t* length) const;

private:
    uint16_t m_number[kMaxPrograms] = {};
    uint16_t m_pid[kMaxPrograms] = {};
    uint32_t m_count = 0;
};

class PMTBuilder {
public:
    static constexpr uint32_t kMaxStreams = 4;
    static constexpr uint32_t kMaxInfoBytes = 100;

    void SetPCRPID(uint16_t pid) { m_pcrPID = pid; }
    void SetProgramNumber(uint16_t number) { m_programNumber = number; }
    // Above 100 bytes E_INVALIDARG.
    HRESULT SetProgramInfo(const uint8_t* info, uint32_t n);
    // A fifth stream is E_FAIL; info above 100 bytes E_OUTOFMEMORY.
    HRESULT AddStream(uint8_t streamType, uint16_t pid, const uint8_t* info = nullptr,
                      uint32_t n = 0);
    // E_FAIL when the section does not fit.
    HRESULT Payload(uint8_t* out, uint32_t* length) const;

private:
    struct Stream {
        uint8_t Type;
        uint16_t PID;
        uint8_t Info[kMaxInfoBytes];
        uint32_t InfoLength;
    };
    uint16_t m_programNumber = 1;
    uint16_t m_pcrPID = 0x1FFF;
    uint8_t m_info[kMaxInfoBytes] = {};
    uint32_t m_infoLength = 0;
    Stream m_streams[kMaxStreams] = {};
    uint32_t m_count = 0;
};

// Checks the streams against the kind and builds the three payloads. 0;
// E_INVALIDARG for an unusable PID pair, a kind outside 1-5 or streams the
// kind does not accept; E_FAIL when a payload cannot be made. muxRate (may
// be null) gets the rate: kind 4 computes it when none is given.
HRESULT BuildHDVPSI(HDVPSIState* state, const HDVPSIConfig& config, uint32_t* muxRate);

// 0 PAT, 1 PMT, 2 SIT; false for another index or a table not built.
bool GetPSIPayload(const HDVPSIState& state, uint32_t tableIndex, const uint8_t** payload,
                   uint32_t* length);

}  // namespace NS_ParseTS3

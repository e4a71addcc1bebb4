#pragma once

// Byte-exact writers of the two packet layers (ISO/IEC 13818-1): the PES
// header put in front of every picture, audio frame and aux pack, and the
// 188-byte transport packets (payload, PCR-only, private data, null).

#include <cstdint>

#include "win/WinTypes.h"

namespace NS_ParseTS3 {

inline constexpr uint32_t kTSPacketBytes = 188;
inline constexpr uint32_t kTSPayloadBytes = 184;
inline constexpr uint64_t kNoPCR = ~uint64_t(0);

// The writer's PES header set-up. (The parsed PES header of the read side is
// NS_ParseTS3::PESHeaderInfo.)
namespace Writer {

class PESHeaderInfo {
public:
    // Flags, length and alignment bits 0.
    void Clear();
    void SetStreamId(uint8_t streamId) { m_streamId = streamId; }
    void SetCopyFlag(bool copy);
    // 0 is unbounded; above 65535 E_INVALIDARG.
    HRESULT SetPacketLength(uint32_t length);
    // Bits 2-4 of the first flags byte, bit 2 being data_alignment_indicator.
    void SetAlignmentBits(uint8_t bits) { m_alignmentBits = uint8_t(bits & 7); }
    void SetPTS(uint64_t pts);
    void SetDTS(uint64_t dts);
    void ClearTimestamps();

    uint8_t StreamId() const { return m_streamId; }
    bool CopyFlag() const { return m_flags & 1; }
    uint32_t PacketLength() const { return m_length; }
    uint8_t AlignmentBits() const { return m_alignmentBits; }
    // 0 none, 2 PTS only, 3 PTS and DTS (1, a DTS alone, cannot be written).
    uint8_t PTSDTSFlags() const { return uint8_t((m_flags >> 1) & 3); }
    uint64_t PTS() const { return m_pts; }
    uint64_t DTS() const { return m_dts; }

private:
    uint8_t m_flags = 0;  // bit 0 copy; bits 1-2 the PTS_DTS_flags
    uint64_t m_dts = 0;   // 90 kHz
    uint64_t m_pts = 0;
    uint16_t m_length = 0;
    uint8_t m_streamId = 0;
    uint8_t m_alignmentBits = 0;
};

}  // namespace Writer

struct TSHeaderInfo {
    uint16_t PID = 0x1FFF;
    uint8_t PayloadUnitStart = 0;
    uint64_t PCR = kNoPCR;   // 27 MHz
    uint8_t Continuity = 0;  // low 4 bits used
    uint8_t Discontinuity = 0;  // written only in a PCR-only packet
};

// 19 with both stamps, 14 with a PTS, 9 with neither, 0 for a DTS alone.
uint32_t GetPESHeaderLength(bool hasPTS, bool hasDTS);
uint32_t GetPESHeaderLength(const Writer::PESHeaderInfo& info);

// E_FAIL for a DTS without PTS or a buffer shorter than the header;
// E_INVALIDARG when the packet length does not fit PES_packet_length.
HRESULT WritePESHeader(const Writer::PESHeaderInfo& info, uint8_t* out, uint32_t size);

// A 188-byte packet carrying n payload bytes (0 <= n <= 184, or 176 with a
// PCR), stuffed with an adaptation field. E_INVALIDARG for another size, a
// null buffer, a payload that does not fit or is missing.
HRESULT WriteTSPacket(const TSHeaderInfo& header, uint8_t* out, uint32_t size,
                      const uint8_t* payload, uint32_t n);
// An adaptation-only packet whose field carries n <= 181 bytes of
// transport_private_data.
HRESULT WritePrivateDataPacket(const TSHeaderInfo& header, uint8_t* out, uint32_t size,
                               const uint8_t* data, uint32_t n);
// An adaptation-only packet with the PCR (and the discontinuity indicator).
HRESULT WritePCRPacket(uint16_t pid, uint64_t pcr, uint8_t continuity, uint8_t* out, uint32_t size,
                       uint8_t discontinuity);
// E_FAIL for a size below 188.
HRESULT WriteNullPacket(uint8_t continuity, uint8_t* out, uint32_t size);

// The 6-byte PCR field of a 27 MHz value.
void WritePCRField(uint8_t* out, uint64_t pcr);

}  // namespace NS_ParseTS3

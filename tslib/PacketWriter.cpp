#include "tslib/PacketWriter.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace NS_ParseTS3 {

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kFlagPTS = 0x4;  // the PTS_DTS_flags value 2 in bits 1-2
constexpr uint8_t kFlagDTS = 0x2;  // value 1
constexpr uint8_t kAdaptationPCR = 0x10;
constexpr uint8_t kAdaptationDiscontinuity = 0x80;
constexpr uint8_t kAdaptationPrivateData = 0x02;
constexpr uint32_t kMaxPCRPayload = 176;
constexpr uint32_t kMaxPrivateData = 181;

// A 33-bit time stamp in its 5 bytes, behind the 4-bit prefix.
void WriteTimestamp(uint8_t* out, uint8_t prefix, uint64_t t) {
    out[0] = uint8_t(prefix | ((t >> 30) & 7) << 1 | 1);
    PutBE16(out + 1, uint16_t(((t >> 15) & 0x7FFF) << 1 | 1));
    PutBE16(out + 3, uint16_t((t & 0x7FFF) << 1 | 1));
}

void WriteHeader(const TSHeaderInfo& header, uint8_t* out, uint32_t adaptationControl) {
    out[0] = kSyncByte;
    out[1] = uint8_t((header.PayloadUnitStart ? 0x40 : 0) | ((header.PID >> 8) & 0x1F));
    out[2] = uint8_t(header.PID);
    out[3] = uint8_t(adaptationControl << 4 | (header.Continuity & 0xF));
}

}  // namespace

namespace Writer {

void PESHeaderInfo::Clear() {
    m_flags = 0;
    m_length = 0;
    m_alignmentBits = 0;
}

void PESHeaderInfo::SetCopyFlag(bool copy) { m_flags = uint8_t((m_flags & ~1u) | (copy ? 1 : 0)); }

HRESULT PESHeaderInfo::SetPacketLength(uint32_t length) {
    if (length > 0xFFFF) return E_INVALIDARG;
    m_length = uint16_t(length);
    return S_OK;
}

void PESHeaderInfo::SetPTS(uint64_t pts) {
    m_pts = pts;
    m_flags |= kFlagPTS;
}

void PESHeaderInfo::SetDTS(uint64_t dts) {
    m_dts = dts;
    m_flags |= kFlagDTS;
}

void PESHeaderInfo::ClearTimestamps() { m_flags &= uint8_t(~(kFlagPTS | kFlagDTS)); }

}  // namespace Writer

uint32_t GetPESHeaderLength(bool hasPTS, bool hasDTS) {
    if (hasDTS) return hasPTS ? 19 : 0;
    return hasPTS ? 14 : 9;
}

uint32_t GetPESHeaderLength(const Writer::PESHeaderInfo& info) {
    const uint8_t flags = info.PTSDTSFlags();
    return GetPESHeaderLength(flags & 2, flags & 1);
}

HRESULT WritePESHeader(const Writer::PESHeaderInfo& info, uint8_t* out, uint32_t size) {
    const uint32_t length = GetPESHeaderLength(info);
    if (length == 0 || !out || size < length) return E_FAIL;
    const uint32_t dataLength = length - 9;  // PES_header_data_length
    uint32_t packetLength = 0;
    if (info.PacketLength() != 0) {
        packetLength = info.PacketLength() + 3 + dataLength;
        // Cut to 16 bits the field would announce a wrong packet end.
        if (packetLength > 0xFFFF) return E_INVALIDARG;
    }
    const uint8_t flags = info.PTSDTSFlags();
    out[0] = 0x00;
    out[1] = 0x00;
    out[2] = 0x01;
    out[3] = info.StreamId();
    PutBE16(out + 4, uint16_t(packetLength));
    out[6] = uint8_t(0x80 | info.AlignmentBits() << 2 | (info.CopyFlag() ? 1 : 0));
    out[7] = uint8_t(flags << 6);
    out[8] = uint8_t(dataLength);
    if (flags & 2) WriteTimestamp(out + 9, (flags & 1) ? 0x30 : 0x20, info.PTS());
    if (flags & 1) WriteTimestamp(out + 14, 0x10, info.DTS());
    return S_OK;
}

void WritePCRField(uint8_t* out, uint64_t pcr) {
    const uint64_t base = pcr / 300;
    const uint32_t extension = uint32_t(pcr % 300);
    out[0] = uint8_t(base >> 25);
    out[1] = uint8_t(base >> 17);
    out[2] = uint8_t(base >> 9);
    out[3] = uint8_t(base >> 1);
    out[4] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
    out[5] = uint8_t(extension);
}

HRESULT WriteTSPacket(const TSHeaderInfo& header, uint8_t* out, uint32_t size,
                      const uint8_t* payload, uint32_t n) {
    if (!out || size != kTSPacketBytes) return E_INVALIDARG;
    const bool hasPCR = header.PCR != kNoPCR;
    if (n > (hasPCR ? kMaxPCRPayload : kTSPayloadBytes) || (n && !payload)) return E_INVALIDARG;
    // The discontinuity indicator is written only in the PCR-only packet that
    // begins a run of PCRs; a packet with payload never claims one.
    const bool discontinuity = header.Discontinuity && hasPCR && n == 0;
    const uint8_t flags = uint8_t((hasPCR ? kAdaptationPCR : 0) |
                                  (discontinuity ? kAdaptationDiscontinuity : 0));
    if (n == kTSPayloadBytes) {
        WriteHeader(header, out, 1);
        std::memcpy(out + 4, payload, n);
        return S_OK;
    }
    WriteHeader(header, out, n == 0 ? 2 : 3);
    const uint32_t fieldLength = 183 - n;  // adaptation_field_length
    out[4] = uint8_t(fieldLength);
    if (fieldLength > 0) {
        out[5] = flags;
        uint32_t at = 6;
        if (hasPCR) {
            WritePCRField(out + at, header.PCR);
            at += 6;
        }
        std::memset(out + at, 0xFF, kTSPacketBytes - n - at);
    }
    if (n) std::memcpy(out + kTSPacketBytes - n, payload, n);
    return S_OK;
}

HRESULT WritePrivateDataPacket(const TSHeaderInfo& header, uint8_t* out, uint32_t size,
                               const uint8_t* data, uint32_t n) {
    if (!out || size != kTSPacketBytes) return E_INVALIDARG;
    if (n > kMaxPrivateData || (n && !data)) return E_INVALIDARG;
    WriteHeader(header, out, 2);
    out[4] = 183;
    out[5] = kAdaptationPrivateData;
    out[6] = uint8_t(n);
    if (n) std::memcpy(out + 7, data, n);
    std::memset(out + 7 + n, 0xFF, kTSPacketBytes - 7 - n);
    return S_OK;
}

HRESULT WritePCRPacket(uint16_t pid, uint64_t pcr, uint8_t continuity, uint8_t* out, uint32_t size,
                       uint8_t discontinuity) {
    TSHeaderInfo header;
    header.PID = pid;
    header.PayloadUnitStart = 0;
    header.Continuity = continuity;
    header.PCR = pcr;
    header.Discontinuity = discontinuity;
    return WriteTSPacket(header, out, size, nullptr, 0);
}

HRESULT WriteNullPacket(uint8_t continuity, uint8_t* out, uint32_t size) {
    if (!out || size < kTSPacketBytes) return E_FAIL;
    out[0] = kSyncByte;
    out[1] = 0x1F;
    out[2] = 0xFF;
    out[3] = uint8_t(0x10 | (continuity & 0xF));
    std::memset(out + 4, 0x00, kTSPayloadBytes);
    return S_OK;
}

}  // namespace NS_ParseTS3

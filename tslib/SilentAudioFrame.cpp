#include "tslib/SilentAudioFrame.h"

#include <array>

namespace NS_ParseTS3 {

namespace {

// Bit allocation of Layer II at 48 kHz and 192 kbit/s per channel (ISO/IEC
// 11172-3 table 3-B.2a): 27 subbands of 4, 4, 3 and 2 bits, for two channels.
constexpr uint32_t kAllocationBits = 2 * (3 * 4 + 8 * 4 + 12 * 3 + 4 * 2);

constexpr uint16_t Crc16Step(uint16_t crc, bool bit) {
    const bool top = ((crc >> 15) & 1) != bit;
    crc = uint16_t(crc << 1);
    return top ? uint16_t(crc ^ 0x8005u) : crc;
}

// The frame's CRC-16: the last 16 bits of the header, then the (zero) bit
// allocations, from 0xFFFF.
constexpr uint16_t SilentFrameCrc(uint8_t header2, uint8_t header3) {
    uint16_t crc = 0xFFFF;
    const uint32_t protectedHeader = (uint32_t(header2) << 8) | header3;
    for (int b = 15; b >= 0; --b) crc = Crc16Step(crc, (protectedHeader >> b) & 1);
    for (uint32_t b = 0; b < kAllocationBits; ++b) crc = Crc16Step(crc, false);
    return crc;
}

constexpr std::array<uint8_t, kSilentMPEG1L2FrameBytes> MakeSilentFrame() {
    std::array<uint8_t, kSilentMPEG1L2FrameBytes> frame{};
    frame[0] = 0xFF;
    frame[1] = 0xFC;
    frame[2] = 0xE4;
    frame[3] = 0x04;
    const uint16_t crc = SilentFrameCrc(frame[2], frame[3]);
    frame[4] = uint8_t(crc >> 8);
    frame[5] = uint8_t(crc);
    return frame;
}

constexpr std::array<uint8_t, kSilentMPEG1L2FrameBytes> kSilentFrame = MakeSilentFrame();

}  // namespace

HRESULT GetSilentMPEG1L2Frame(const uint8_t** frame, uint32_t* size) {
    if (!frame || !size) return E_POINTER;
    *frame = kSilentFrame.data();
    *size = uint32_t(kSilentFrame.size());
    return S_OK;
}

}  // namespace NS_ParseTS3

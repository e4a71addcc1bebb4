#pragma once

// The built-in silent audio frame: one MPEG-1 Layer II frame (header
// FF FC E4 04: CRC-protected, 384 kbit/s, 48 kHz, stereo) whose bit
// allocations are all zero, so it decodes to 1,152 samples of silence.

#include <cstdint>

#include "win/WinTypes.h"

namespace NS_ParseTS3 {

inline constexpr uint32_t kSilentMPEG1L2FrameBytes = 1152;

HRESULT GetSilentMPEG1L2Frame(const uint8_t** frame, uint32_t* size);

}  // namespace NS_ParseTS3

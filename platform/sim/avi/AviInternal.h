#pragma once

// Inside the AVI writer stand-in: little-endian record helpers and the audio
// converter that the stream writes through.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <vector>

#include "avi/AVIFile.h"

namespace avisim {

inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutTag(std::vector<uint8_t>& out, uint32_t fourccLE) { Put32(out, fourccLE); }

// Converts `frames` sample frames from the converter's source format into
// its destination format at `out`.
void Convert(const ACMConverter& converter, const uint8_t* in, int32_t frames, uint8_t* out);

}  // namespace avisim

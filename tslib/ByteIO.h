#pragma once

// Big-endian field access of the transport-stream library. Every multi-byte
// field of MPEG headers and TS packets goes through these.

#include <cstdint>

namespace NS_ParseTS3 {

inline uint16_t GetBE16(const uint8_t* p) { return uint16_t((uint32_t(p[0]) << 8) | p[1]); }

inline uint32_t GetBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void PutBE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

inline void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace NS_ParseTS3

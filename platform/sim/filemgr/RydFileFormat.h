#pragma once

// The layout of this library's RYD file (described in qelsim/FileMgr.h) and
// the little-endian byte helpers that write and read it.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace filemgrsim {

inline constexpr char kRydMagic[4] = {'R', 'Y', 'D', 'F'};
inline constexpr uint32_t kRydVersion = 1;
inline constexpr size_t kRydHeaderBytes = 32;
inline constexpr size_t kRydCompleteOffset = 20;
inline constexpr size_t kRydTableOffsetOffset = 24;
inline constexpr size_t kRydBlockHeaderBytes = 24;
inline constexpr size_t kRydParamBytes = 64;
inline constexpr size_t kRydTrackEntryBytes = 4 + kRydParamBytes + 8 + 8 + 4 + 4;

inline void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
inline void PutLE32(std::vector<uint8_t>& out, uint32_t value) { PutLE(out, value, 4); }
inline void PutLEDouble(std::vector<uint8_t>& out, double value) {
    PutLE(out, std::bit_cast<uint64_t>(value), 8);
}

inline uint64_t GetLE(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
    return value;
}
inline uint32_t GetLE32(const uint8_t* in) { return uint32_t(GetLE(in, 4)); }
inline double GetLEDouble(const uint8_t* in) { return std::bit_cast<double>(GetLE(in, 8)); }

}  // namespace filemgrsim

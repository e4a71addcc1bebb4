#pragma once

// Most-significant-bit-first reading of MPEG bit streams, and the bit tests of
// the library: stream order (bit 0 is the top bit of byte 0) and bit maps
// (bit 0 is the bottom bit of byte 0).

#include <cstdint>

namespace NS_ParseTS3 {

class BitReader {
public:
    // Reads from data; bits past the n bytes read as 0 and mark the reader
    // overrun, so no byte outside the buffer is touched.
    void Init(const uint8_t* data, uint32_t n);

    // The next n bits (n <= 32; of a larger count the last 32 are answered).
    uint32_t ReadBits(uint32_t n);
    void SkipBits(uint32_t n);

    // Bits from from's position to to's (negative when to is behind); both
    // readers on the same buffer.
    static int64_t BitDistance(const BitReader& from, const BitReader& to);

    bool Overrun() const { return m_overrun; }
    uint64_t BitPosition() const { return m_bit; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_bits = 0;  // bits in the buffer
    uint64_t m_bit = 0;   // next bit to read
    bool m_overrun = false;
};

inline bool TestStreamBit(const uint8_t* data, uint32_t i) {
    return (data[i / 8] >> (7 - i % 8)) & 1;
}

inline bool TestMapBit(const uint8_t* map, uint32_t i) { return (map[i / 8] >> (i % 8)) & 1; }
inline void SetMapBit(uint8_t* map, uint32_t i) { map[i / 8] |= uint8_t(1u << (i % 8)); }
// Every bit 0 .. count - 1 is set.
bool AllMapBitsSet(const uint8_t* map, uint32_t count);

}  // namespace NS_ParseTS3

/*
 * Reads bit fields by collecting them byte by byte from a bit position that keeps advancing past
 * the end, where missing bits count as 0 and the overrun mark stays set until the next Init.
 */
#include "tslib/BitReader.h"

namespace NS_ParseTS3 {

void BitReader::Init(const uint8_t* data, uint32_t n) {
    m_data = data;
    m_bits = data ? uint64_t(n) * 8 : 0;
    m_bit = 0;
    m_overrun = false;
}

uint32_t BitReader::ReadBits(uint32_t n) {
    if (n > 32) {
        SkipBits(n - 32);
        n = 32;
    }
    uint32_t value = 0;
    while (n > 0) {
        if (m_bit >= m_bits) {
            m_overrun = true;
            // Bits already read keep their place above the missing ones. Shifting by 32 is
            // undefined, hence the separate case.
            value = n >= 32 ? 0 : value << n;
            m_bit += n;
            return value;
        }
        const uint32_t offset = uint32_t(m_bit % 8);
        const uint32_t take = (8 - offset) < n ? (8 - offset) : n;
        const uint32_t byte = m_data[m_bit / 8];
        // With offset 6 and n 5, this takes 2 bits here and 3 from the next byte.
        const uint32_t bits = (byte >> (8 - offset - take)) & ((1u << take) - 1);
        value = uint32_t((uint64_t(value) << take) | bits);
        m_bit += take;
        n -= take;
    }
    return value;
}

void BitReader::SkipBits(uint32_t n) {
    m_bit += n;
    if (m_bit > m_bits) m_overrun = true;
}

int64_t BitReader::BitDistance(const BitReader& from, const BitReader& to) {
    return (to.m_data - from.m_data) * 8 + int64_t(to.m_bit) - int64_t(from.m_bit);
}

bool AllMapBitsSet(const uint8_t* map, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!TestMapBit(map, i)) return false;
    }
    return true;
}

}  // namespace NS_ParseTS3

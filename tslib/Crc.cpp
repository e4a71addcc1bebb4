/*
 * Computes the checksums from two tables built at compile time, one step per byte. Crc16Bits draws
 * its input from a BitReader, so it can start and stop inside a byte and leaves the reader behind
 * the bits it covered.
 */
#include "tslib/Crc.h"

#include <array>

#include "tslib/BitReader.h"

namespace NS_ParseTS3 {

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i << 24;
        for (int b = 0; b < 8; ++b) v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
        table[i] = v;
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i << 8;
        for (int b = 0; b < 8; ++b) v = (v & 0x8000u) ? (v << 1) ^ 0x8005u : v << 1;
        table[i] = uint16_t(v);
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// The mask drops all but the low 8 bits of the argument, so callers may pass a shifted word as it
// is.
inline uint16_t Crc16Byte(uint16_t v, uint32_t byte) {
    return uint16_t((v << 8) ^ kCrc16Table[((v >> 8) ^ byte) & 0xFF]);
}

}  // namespace

uint32_t Crc32Mpeg2(const uint8_t* data, uint32_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrc32Table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

uint16_t Crc16Bits(BitReader& reader, uint32_t bits, uint16_t initial) {
    uint16_t crc = initial;
    // Words and bytes use the table, the rest goes bit by bit: 45 bits are one word, one byte and
    // 5 single bits.
    for (; bits >= 32; bits -= 32) {
        const uint32_t word = reader.ReadBits(32);
        for (int shift = 24; shift >= 0; shift -= 8) crc = Crc16Byte(crc, word >> shift);
    }
    for (; bits >= 8; bits -= 8) crc = Crc16Byte(crc, reader.ReadBits(8));
    for (; bits > 0; --bits) {
        const bool top = ((crc >> 15) ^ reader.ReadBits(1)) & 1;
        crc = uint16_t(crc << 1);
        if (top) crc ^= 0x8005u;
    }
    return crc;
}

uint16_t Crc16Bytes(const uint8_t* data, uint32_t n) {
    uint16_t v = 0;
    // Bytes enter at the bottom of the register: 0x12, 0x34 alone give 0x1234.
    for (uint32_t i = 0; i < n; ++i) v = uint16_t((v << 8) ^ data[i] ^ kCrc16Table[v >> 8]);
    return v;
}

}  // namespace NS_ParseTS3

#pragma once

// The checksums of the library: the CRC-32 of PSI sections (ISO/IEC 13818-1)
// and the CRC-16 of MPEG audio (ISO/IEC 11172-3), both table driven, most
// significant bit first.

#include <cstdint>

namespace NS_ParseTS3 {

class BitReader;

// Polynomial 0x04C11DB7, initial value 0xFFFFFFFF, no reflection, no final
// inversion. PSI sections carry it big-endian.
uint32_t Crc32Mpeg2(const uint8_t* data, uint32_t n);

// Polynomial 0x8005 over the next `bits` bits of the reader, from `initial`
// (MPEG audio starts at 0xFFFF).
uint16_t Crc16Bits(BitReader& reader, uint32_t bits, uint16_t initial);

// The register form v = (v << 8) ^ byte ^ table[v >> 8] from 0 over whole
// bytes, without the final augmentation.
uint16_t Crc16Bytes(const uint8_t* data, uint32_t n);

}  // namespace NS_ParseTS3

#pragma once

// Four-character codes. The engine's codes ('BGRA', 'UDEF', 'NONE', ...) are
// 32-bit values with the first character in the most significant byte; the
// FOURCC of AVI and Windows Media has the first character in the least
// significant byte (the order of the bytes in the file).

#include <cstdint>

// FourCC("BGRA") == 0x42475241
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// FourCCLE("DIB ") == 0x20424944
constexpr uint32_t FourCCLE(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | (uint32_t(uint8_t(code[1])) << 8) |
           (uint32_t(uint8_t(code[2])) << 16) | (uint32_t(uint8_t(code[3])) << 24);
}

static_assert(FourCC("BGRA") == 0x42475241u);
static_assert(FourCCLE("DIB ") == 0x20424944u);

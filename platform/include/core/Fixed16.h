#pragma once

// The core library's 16.16 fixed-point numbers.

#include <cstdint>

using NvFixed16 = int32_t;

inline NvFixed16 NvLong2Fix16(int32_t value) { return NvFixed16(uint32_t(value) << 16); }
// The product, rounded to the nearest 1/65536.
NvFixed16 NvFixedMul16(NvFixed16 a, NvFixed16 b);
// The integer nearest the value (halves away from zero).
int32_t NvFix2Long16(NvFixed16 value);

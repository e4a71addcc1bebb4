// The core library's 16.16 fixed-point numbers.

#include "core/Fixed16.h"

#include <cstdlib>

// Halves round away from zero: 0x8000 times 1 gives 1, and times -1 gives -1.
NvFixed16 NvFixedMul16(NvFixed16 a, NvFixed16 b) {
    const int64_t product = int64_t(a) * int64_t(b);
    const int64_t half = product >= 0 ? 0x8000 : -0x8000;
    return NvFixed16((product + half) / 0x10000);
}

// 2.5 gives 3 and -2.5 gives -3.
int32_t NvFix2Long16(NvFixed16 value) {
    const int64_t v = value;
    return int32_t(v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16));
}

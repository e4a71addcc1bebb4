// The legacy video-effects library's level conversion.

#include "vfx/GrCCIR.h"

#include <array>
#include <cstddef>

namespace {

// Expansion 16..235 -> 0..255 and compression 0..255 -> 16..235, rounded.
std::array<uint8_t, 256> Table(bool expand) {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        // Adding about half the divisor rounds to nearest: expanding 235 gives 255, and
        // compressing 128 gives 28159 / 255 = 110, plus 16 = 126.
        int out = expand ? ((v - 16) * 255 + 109) / 219 : 16 + (v * 219 + 127) / 255;
        if (expand && v < 16) out = 0;
        // Inputs above 235 expand past the range and are held at 255: 240 works out as 261.
        t[size_t(v)] = uint8_t(out < 0 ? 0 : out > 255 ? 255 : out);
    }
    return t;
}

}  // namespace

void GrCCIRImage(uint8_t* image, int32_t rows, int32_t width, int32_t rowBytes, int32_t direction,
                 int32_t bitsPerPixel) {
    // The image is converted in place; any other depth leaves it unchanged.
    if (image == nullptr || bitsPerPixel != 32 || rows <= 0 || width <= 0) return;
    static const std::array<uint8_t, 256> expand = Table(true);
    static const std::array<uint8_t, 256> compress = Table(false);
    // Every direction other than 1 compresses.
    const std::array<uint8_t, 256>& t = direction == 1 ? expand : compress;
    for (int32_t y = 0; y < rows; ++y) {
        // Widened before multiplying, so the offset of a large image does not overflow 32 bits.
        uint8_t* p = image + ptrdiff_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // The fourth byte of each pixel is left as it is.
            p[0] = t[p[0]];
            p[1] = t[p[1]];
            p[2] = t[p[2]];
        }
    }
}

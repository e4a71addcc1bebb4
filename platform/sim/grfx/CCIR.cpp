/*
 * Stretches video-range samples to full range in place, for 8-bit four-byte pixels and for 10-bit
 * values held in the top bits of 16-bit words.
 */
#include "grfx/CCIR.h"

#include <algorithm>
#include <cstddef>

namespace {

// (v - black) x range / (white - black), rounded, clamped to [0, range].
int32_t Expand(int32_t v, int32_t black, int32_t white, int32_t range) {
    const int32_t span = white - black;
    // Doubling and adding span rounds to nearest in integers: 8-bit 126 gives (110 * 510 + 219) /
    // 438 = 128.
    const int32_t scaled = ((v - black) * range * 2 + span) / (2 * span);
    return std::clamp(v <= black ? 0 : scaled, 0, range);
}

}  // namespace

void GrCCIRImage(void* image, int32_t height, int32_t width, int32_t rowBytes, int32_t direction,
                 int32_t depth) {
    if (image == nullptr || direction != 1 || depth != 32 || height <= 0 || width <= 0 ||
        rowBytes < width * 4) {
        return;
    }
    auto* rows = static_cast<uint8_t*>(image);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rows + static_cast<std::ptrdiff_t>(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // The fourth byte of each pixel stays as it was.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(Expand(p[c], 16, 235, 255));
        }
    }
}

void GrFromCCIR_2_14Buffer(uint16_t* words, int32_t count) {
    if (words == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = words[i] >> 6;
        // A 10-bit 502 becomes 512, stored as 32768; the low six bits end up zero.
        words[i] = static_cast<uint16_t>(Expand(v, 64, 940, 1023) << 6);
    }
}

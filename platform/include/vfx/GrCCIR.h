#pragma once

// The legacy video-effects library's level conversion of 32-bit pictures.

#include <cstdint>

// Converts rows x width pixels of 4 bytes (B, G, R, A; rowBytes apart) in
// place: direction 1 expands CCIR levels (16..235) to full range (0..255),
// any other value compresses full range to CCIR levels. A is left as it is.
// Only bitsPerPixel 32 is converted.
void GrCCIRImage(uint8_t* image, int32_t rows, int32_t width, int32_t rowBytes, int32_t direction,
                 int32_t bitsPerPixel);

#pragma once

// The legacy video-effects library's level conversion: pictures in CCIR
// (video) range taken to full range, in place.

#include <cstdint>

// 8-bit pixels of 4 components in memory order B, G, R, A (depth 32): B, G and
// R go from 16..235 to 0..255 (clamped), A is kept. Rows are rowBytes apart.
// direction 1 is from CCIR to full range, the only one there is; another
// direction or depth, or a raster that does not fit its rows, changes nothing.
void GrCCIRImage(void* image, int32_t height, int32_t width, int32_t rowBytes, int32_t direction,
                 int32_t depth);

// 16-bit words holding 10-bit components in their top bits (value << 6), as
// 10-bit frames hold them: each of the `count` words goes from 64..940 to
// 0..1023 (clamped); a component at the maximum (alpha) stays there.
void GrFromCCIR_2_14Buffer(uint16_t* words, int32_t count);

#pragma once

// The software effects library's image resize.

#include <cstdint>

namespace ilUtils {

// Colour spaces: how the pixels are laid out.
constexpr int32_t kIlColorSpaceRGB = 2;     // 4 components per pixel ('BGRA', 'R888')
constexpr int32_t kIlColorSpaceYUV601 = 3;  // packed 4:2:2, Cb Y0 Cr Y1 per pixel pair ('Y422')
constexpr int32_t kIlColorSpaceYUV709 = 4;  // the same layout, BT.709 video

// Component types: the engine's component formats.
constexpr int32_t kIlComponent8 = 1;   // 8-bit components
constexpr int32_t kIlComponent16 = 8;  // 16-bit little-endian words (10-bit video, MSB-aligned)

constexpr int32_t kIlResizeOk = 0;
constexpr int32_t kIlResizeBadArgument = 1;  // null buffer, empty or odd 4:2:2 raster, unknown kind
constexpr int32_t kIlResizeOutOfMemory = 2;  // the work buffer could not be had (the caller
                                             // raises "CORE_MEM_ALLOC_FAILED")

// Resizes a packed image of srcWidth x srcHeight pixels to dstWidth x dstHeight
// into dst (rows packed, no padding), separably and bilinearly (pixel centres
// aligned; chroma of 4:2:2 at half the horizontal resolution). src and dst
// must not overlap. The two flags and the two trailing values are accepted as
// the library takes them and change nothing in this resize.
int32_t ilUtilsResize(const void* src, void* dst, int32_t srcWidth, int32_t srcHeight,
                      int32_t dstWidth, int32_t dstHeight, int32_t colorSpace, bool flag1,
                      int32_t componentType, bool flag2, int32_t reserved1, int32_t reserved2);

}  // namespace ilUtils

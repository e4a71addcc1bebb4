#pragma once

// The media-access framework's image vocabulary (what an uncompressed image
// consumer answers, IXA::IUncompressedImageConsumer::GetImageFormat) and the
// engine's mapping of it onto the player's uncompressed video parameters.

#include <cstdint>

#include "engine/Attributes.h"

namespace IXA {

enum PixelFormat : uint32_t {
    kPixelFormat_Unknown = 0,
    kPixelFormat_RGBA = 1,  // blue, green, red, alpha in memory
    kPixelFormat_RGB = 2,
    kPixelFormat_YCbCr = 3,
};
enum ChromaSubSampling : uint32_t {
    kChromaSubSampling_444 = 1,
    kChromaSubSampling_422 = 2,
    kChromaSubSampling_420 = 3,
};
enum ComponentType : uint32_t {
    kComponentType_8Bit = 1,
    kComponentType_10Bit = 2,
    kComponentType_16Bit = 3,
    kComponentType_Float = 4,
};
enum ComponentRangeType : uint32_t {
    kComponentRange_Full = 1,
    kComponentRange_Video = 2,
};
enum ColorSpace : uint32_t {
    kColorSpace_Rec601 = 1,
    kColorSpace_Rec709 = 2,
    kColorSpace_Rec2020 = 3,
};
enum TemporalFieldOrder : uint32_t {
    kFieldOrder_Progressive = 0,
    kFieldOrder_UpperFirst = 1,
    kFieldOrder_LowerFirst = 2,
};
enum FrameBufferLayout : uint32_t {
    kFrameBuffer_Frame = 1,           // one picture: the frame, fields line by line
    kFrameBuffer_SeparateFields = 2,  // field one, then field two
};
enum BufferLineOrientation : uint32_t {
    kLines_TopDown = 1,
    kLines_BottomUp = 2,
};

// 'BGRA' for RGBA 4:4:4, 'R888' for RGB 4:4:4, 'Y422' for YCbCr 4:2:2; 0 for
// any other pixel format and subsampling.
QEL::AttrPixelFormat MapToNerovasPixelFormat(uint32_t pixelFormat, uint32_t chromaSubSampling,
                                             uint32_t componentType);
// The component-format flag word: 1 (8 bits), 2 (10), 16 (16), 32 (float); 0 otherwise.
QEL::AttrComponentFormat MapToNerovasComponentType(uint32_t componentType);
// 0 Rec. 601, 1 Rec. 709 (also for an unknown colour space), 2 Rec. 2020.
int32_t MapToNerovasColorSpace(uint32_t colorSpace);
// 0 progressive, 1 field one on top (upper field first), 2 field two on top.
int32_t MapToNerovasFieldTopness(uint32_t temporalFieldOrder);
// 'FRAM' for progressive pictures; for fields 'IFLD' (a frame buffer) or
// 'SPFD' (separate fields).
QEL::AttrFrameLayout MapToNerovasFrameLayout(uint32_t frameBufferLayout,
                                             uint32_t temporalFieldOrder);
// The field first in the buffer (1 upper, 2 lower) for interlaced pictures,
// with given set; 0 and not set for progressive ones.
int32_t MapToNerovasBufferFieldOrder(uint32_t frameBufferLayout, uint32_t temporalFieldOrder,
                                     bool& given);

}  // namespace IXA

/*
 * Translates IXA sample-format codes into the engine's values for pixels, component depth, colour
 * space, fields and frame layout. The functions are independent lookups that share no state, so
 * they can be called in any order. Unmapped input is not reported as an error but gets a fallback:
 * 0 in most of them, 1 for the colour space and interleaved fields for the layout.
 */
#include "ixa/IXAImageFormat.h"

namespace IXA {

QEL::AttrPixelFormat MapToNerovasPixelFormat(uint32_t pixelFormat, uint32_t chromaSubSampling,
                                             uint32_t) {
    // Format and subsampling must match as a pair; RGBA with 4:2:2 matches none of the tests and
    // gives 0.
    if (pixelFormat == kPixelFormat_RGBA && chromaSubSampling == kChromaSubSampling_444) {
        return kPixelFormatBGRA;
    }
    if (pixelFormat == kPixelFormat_RGB && chromaSubSampling == kChromaSubSampling_444) {
        return kPixelFormatR888;
    }
    if (pixelFormat == kPixelFormat_YCbCr && chromaSubSampling == kChromaSubSampling_422) {
        return kPixelFormatY422;
    }
    return 0;
}

QEL::AttrComponentFormat MapToNerovasComponentType(uint32_t componentType) {
    switch (componentType) {
        case kComponentType_8Bit:
            return 1;
        case kComponentType_10Bit:
            return 2;
        case kComponentType_16Bit:
            return 16;
        case kComponentType_Float:
            return 32;
        default:
            return 0;
    }
}

int32_t MapToNerovasColorSpace(uint32_t colorSpace) {
    switch (colorSpace) {
        case kColorSpace_Rec601:
            return 0;
        case kColorSpace_Rec2020:
            return 2;
        default:
            return 1;
    }
}

int32_t MapToNerovasFieldTopness(uint32_t temporalFieldOrder) {
    switch (temporalFieldOrder) {
        case kFieldOrder_UpperFirst:
            return 1;
        case kFieldOrder_LowerFirst:
            return 2;
        default:
            return 0;
    }
}

QEL::AttrFrameLayout MapToNerovasFrameLayout(uint32_t frameBufferLayout,
                                             uint32_t temporalFieldOrder) {
    // Progressive is tested first because it overrides the buffer layout: progressive with
    // separate fields still gives a full frame.
    if (temporalFieldOrder == kFieldOrder_Progressive) return {kFrameLayoutFullFrame, -1, false};
    if (frameBufferLayout == kFrameBuffer_SeparateFields) {
        return {kFrameLayoutSeparatedFields, -1, false};
    }
    return {kFrameLayoutInterleavedFields, -1, false};
}

int32_t MapToNerovasBufferFieldOrder(uint32_t, uint32_t temporalFieldOrder, bool& given) {
    // The flag separates a real field order from the 0 returned without one. The order is passed
    // on as its IXA code, not renumbered as in MapToNerovasFieldTopness.
    given = temporalFieldOrder == kFieldOrder_UpperFirst ||
            temporalFieldOrder == kFieldOrder_LowerFirst;
    return given ? static_cast<int32_t>(temporalFieldOrder) : 0;
}

}  // namespace IXA

#pragma once

// The uncompressed pictures a writer asked for, as the engine's player takes
// them: pixel format, component format, colour space, field topness, frame
// layout and buffer field order (with whether that order was given).

#include <cstdint>

#include "engine/Attributes.h"

struct PlayerUncompressedVideoParameters {
    QEL::AttrPixelFormat pixelFormat = 0;        // 'BGRA', 'R888', 'Y422'
    QEL::AttrComponentFormat componentType = 0;  // component-format flag word (1: 8 bits, 2: 10)
    int32_t colorSpace = 0;
    int32_t fieldTopness = 0;
    QEL::AttrFrameLayout frameLayout;
    int32_t bufferFieldOrder = 0;
    bool bufferFieldOrderSet = false;

    // Filled by a negotiation: a pixel format and a component format are known.
    bool IsValid() const { return pixelFormat != 0 && componentType != 0; }
};

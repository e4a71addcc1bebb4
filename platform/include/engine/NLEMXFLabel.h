#pragma once

// The engine's MXF labels: SMPTE universal labels in byte order (bytes 1-16
// as written in an MXF file), the essence coding label of a compression, and
// the conversions to and from the AAF library's record (olk/OlkUID.h), which
// holds a label in AAF order.

#include <cstdint>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "olk/OlkUID.h"

struct NLEMXF_SMPTE_UL {
    uint8_t bytes[16];
};

AAF_SMPTE_UL NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(const NLEMXF_SMPTE_UL& label);
NLEMXF_SMPTE_UL AAF_SMPTE_UL_to_NLEMXF_SMPTE_UL(const AAF_SMPTE_UL& label);

// The picture essence coding label of the compression (legacy or dynamic) in
// the video format, into *label. False, with *label untouched, when the
// compression is unknown there or has no label. The stand-in's labels do not
// depend on the edit rate.
bool vcIDtoMXFessenceCodingLabel(uint32_t vcid, videoFormat_t videoFormat, ExactEditRate_t editRate,
                                 NLEMXF_SMPTE_UL* label);

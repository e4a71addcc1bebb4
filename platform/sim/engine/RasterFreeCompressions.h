#pragma once

// The engine's resolution-independent compressions: the Hexor ids 1235 to
// 1239 (LB, SQ, HQ, HQX, 444). The compression table fixes no raster for
// them; their pictures have the raster and scan of the project they play in,
// which is also where the engine takes a same-as-source export's vitals from.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>

#include "engine/ProjectType.h"

namespace qelsim::engine {

struct RasterFreePicture {
    int16_t width = 0;
    int16_t frameHeight = 0;  // both fields of an interlaced picture
    int16_t fields = 1;
    int32_t displayValue = 2;  // 1 = 4:3, 2 = 16:9
};

// The picture of a resolution-independent compression in the video format
// (an HD format decides the scan; any other leaves it to the project's), or
// nothing for every other compression.
std::optional<RasterFreePicture> RasterFreePictureOf(uint32_t vcid,
                                                     videoFormat_t videoFormat = kVideoFormat_None);

// Writes the width and field height of a compression's pictures to the
// pointers that are not null: a resolution-independent compression's from its
// picture above, any other's from its compression table entry, stored or
// displayed raster as `stored` asks (0 for a compression the table lacks).
void FieldRasterOf(uint32_t vcid, videoFormat_t videoFormat, bool stored, int16_t* width,
                   int16_t* fieldHeight);

}  // namespace qelsim::engine

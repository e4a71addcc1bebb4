#pragma once

// The raster of an engine compression.

#include <cstdint>

#include "engine/ProjectType.h"

// Width and lines of one field of the compression in the video format
// (`reserved` is 1); both 0 for a compression the engine does not know.
void vcImageSize(uint32_t vcid, videoFormat_t videoFormat, int32_t reserved, int16_t* width,
                 int16_t* fieldHeight);
// Width and lines of one field as the compression stores them (the lines a
// coded picture holds, which may differ from the displayed ones); both 0 for a
// compression the engine does not know.
void vcCorrectedStoredSize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width,
                           int16_t* fieldHeight);
// 1 for a progressive compression, 2 for an interlaced one.
int32_t vcNumFields(uint32_t vcid);

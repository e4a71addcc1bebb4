#pragma once

// Whether the video media of a range differ in raster or compression.

#include <cstdint>

#include "engine/ATrackGroup.h"

// True when the video media met in [in, out) on the group's video tracks do
// not all have the same width, field height, field count and compression.
// The four flags are recorded.
bool IsMixedResolution(ATrackGroup* trackGroup, int32_t in, int32_t out, bool flag1, bool flag2,
                       bool flag3, bool flag4);

#pragma once

// How the stand-in finds what a track shows at a position: through the source
// clips of the sequence and of the master mobs down to a file mob's media.

#include <cstdint>

#include "engine/AMediaDesc.h"
#include "engine/ATrack.h"

namespace qelsim::engine {

struct ResolvedMedia {
    const AMediaDesc* media = nullptr;  // null: filler (or a clip that leads nowhere)
    int32_t frame = 0;                  // frame of the media
    int16_t channel = 0;                // 0-based channel of the media (audio)
    int32_t run = 0;   // positions from here on that continue the same media frame by frame
    int32_t back = 0;  // positions before this one that do so (the run began at position - back)
};

// What the track shows at `position` (a position outside the track is filler
// with a run of 1).
ResolvedMedia ResolveTrack(const ATrack& track, int32_t position);

}  // namespace qelsim::engine

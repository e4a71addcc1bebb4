#pragma once

// How the stand-in finds what a track shows at a position: down its sequence's
// segments, through transitions (the side at the cut), nested groups (the track
// at the channel's index), effects (their precompute for the play's chooser
// where it is rendered, else input A) and source clips of the mobs, to a file
// mob's media.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "engine/AComponent.h"
#include "engine/AMediaDesc.h"
#include "engine/ATrack.h"
#include "engine/PrecomputeChooser.h"

namespace qelsim::engine {

struct ResolvedMedia {
    const AMediaDesc* media = nullptr;  // null: filler (or a clip that leads nowhere)
    int32_t frame = 0;                  // frame of the media
    int16_t channel = 0;                // 0-based channel of the media (audio)
    int32_t run = 0;   // positions from here on that continue the same media frame by frame
    int32_t back = 0;  // positions before this one that do so (the run began at position - back)
};

// Nesting deeper than this (mobs, groups, transitions and precomputes
// together) is a cycle of mob references: resolving it raises the XError
// "CORE_UNABLE_TO_DO".
constexpr int kMaxResolveDepth = 32;
[[noreturn]] void RaiseNestedTooDeep(int depth);

// What the component shows at `position` of its timeline (a position outside
// it is filler with a run of 1). `chooser` picks the precomputes (null: policy 0).
ResolvedMedia ResolveComponent(const AComponent& component, int32_t position,
                               const PrecomputeChooser* chooser);

// What the track shows at `position`.
ResolvedMedia ResolveTrack(const ATrack& track, int32_t position,
                           const PrecomputeChooser* chooser);

}  // namespace qelsim::engine

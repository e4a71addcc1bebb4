#pragma once

// Control of the track groups' own audio mix modes
// (engine/TrackGroupAudioMode.h). Reset: no group has one.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "engine/ATrackGroup.h"

namespace qelsim {

void SetTrackGroupAudioMixMode(const ATrackGroup* trackGroup, int32_t mode);

}  // namespace qelsim

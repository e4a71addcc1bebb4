#pragma once

// The audio mix mode that the project gives a track group (its own mix of the
// group's audio tracks).

#include <cstdint>

#include "engine/ATrackGroup.h"

// An asAudioMixMode_t (engine/AudioMixdownFormat.h); 0 when the group has none.
int32_t GetTrackGroupAudioMixMode(const ATrackGroup* trackGroup);

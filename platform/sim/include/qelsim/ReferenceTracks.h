#pragma once

// Test control of the engine stand-in's answers to the reference movie's
// track writers (engine/ReferenceTrackQueries.h).

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "engine/AComposition.h"
#include "engine/ProjectType.h"

namespace qelsim {

// The media of the mob are reported offline (reset: every mob is online).
void SetMobMediaOffline(const MobID_t& mobID, bool offline);

// The media preferences (reset: 48000 Hz, DV 25 4:2:0, 141, at 25, PAL).
void SetMediaPrefsAudioRate(int32_t rate);
void SetMediaPrefsVideoFormat(uint32_t compressionId, float editRate, videoFormat_t videoFormat);

}  // namespace qelsim

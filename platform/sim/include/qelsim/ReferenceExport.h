#pragma once

// Test control of the engine stand-in's answers to the QuickTime reference
// export (engine/ReferenceExportQueries.h). The calls SetPrecomputeCompletionState,
// CMSetTrackStateValue and MakeUniqueName are logged as engine calls;
// MakeUniqueName is counted against the fault plan ("engine", "MakeUniqueName":
// a planned fault answers 1).

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

#include "engine/AComposition.h"
#include "engine/ATrackGroup.h"

namespace qelsim {

// Media of the mob count as linked through the media-access framework
// (reset: none are).
void SetMobLinkedViaIXA(const MobID_t& mobID, bool linked);

// The engine's filler picture is this mob (reset: the engine has none).
void SetFillerPicture(const MobID_t& mobID);

// The audio channel layout of the group (reset: 0, stereo, for every group).
void SetAudioChannelLayout(const ATrackGroup* trackGroup, int32_t layout);

}  // namespace qelsim

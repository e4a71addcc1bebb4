#pragma once

// The engine's questions about the mobs and components that a walk down a
// sequence meets: the kind of a mob, whether a component is a video channel
// combiner, and how a nested video group's timing maps onto its tracks.

#include <cstdint>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/ATrackGroup.h"

enum MobType_t : int32_t {
    MT_NULL = 0,  // not a mob
    MT_COMPOSITION = AComposition::kCompositionMob,
    MT_MASTER = AComposition::kMasterMob,
    MT_FILE = AComposition::kFileMob,
};

// The mob's type; MT_NULL for none.
MobType_t CMGetMobType(const AComposition* mob);

// The effect id of the effect that combines the channels of a stereoscopic
// video track into one picture.
inline constexpr const char* kVideoChannelCombinerEffectID = "VideoChannelCombiner";
// Whether the component is such an effect (an AEffectGroup of that id).
bool CMIsVideoChannelCombiner(const AComponent* component);

// A nested video group's tracks run on the group's own timeline: `*offset`
// and `*length` (a range of the group) become that range of its tracks. The
// length is cut at the group's end; a range outside the group keeps its offset
// and becomes 0 long.
void CMMapNestedVideoTiming(const ATrackGroup* group, int32_t* offset, int32_t* length);

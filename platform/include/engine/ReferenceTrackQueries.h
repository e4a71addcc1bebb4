#pragma once

// What the reference movie's track writers ask the engine: the channels of a
// track's format, whether a composition is a stereoscopic clip, whether the
// media of a mob are online, and the engine's media preferences (its
// "_MEDIA_PREFS": the audio rate and the default resolution of new media).

#include <cstdint>

#include "engine/AAttrList.h"
#include "engine/AComposition.h"

class ATrackGroup;

using TrackFormat_t = int32_t;
inline constexpr TrackFormat_t kTrackFormatMono = 1;          // one channel
inline constexpr TrackFormat_t kTrackFormatStereoscopic = 2;  // two eyes

// The format of the track at `index` of the group (kTrackFormatMono when
// there is no such track).
TrackFormat_t CMGetTrackFormat(const ATrackGroup* group, int32_t index);
int16_t GetNumChannelsForTrackFormat(TrackFormat_t format);

bool CompIsAStereoscopicClip(const AComposition* composition);

// The media stream manager's online test of the media of a mob.
bool MSMIsMediaOnline(const MobID_t& mobID);

// The engine's media preferences; owned by the engine.
const AMediaPrefs* GetEngineMediaPrefs();

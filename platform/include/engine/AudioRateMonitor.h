#pragma once

// The engine's audio rates: the project's raw audio format and the audio
// format of the media in a track group.

#include <cstdint>

#include "engine/ATrackGroup.h"
#include "engine/VideoVitals.h"

class AudioRateMonitor {
public:
    // The project's audio before any conversion (rate, bytes per sample, channels).
    audioVitals_t GetRawAudioVitals() const;
};
AudioRateMonitor* GetGlobalAudioRateMonitor();

// The vitals of the first sound media on the group's audio tracks from
// `position` on; false, and *vitals untouched, when there is none.
bool FindAudioVitals(ATrackGroup* trackGroup, int32_t position, audioVitals_t* vitals);

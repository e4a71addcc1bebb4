#pragma once

// The engine's audio composition utilities.

#include <cstdint>

#include "engine/ATrackGroup.h"
#include "engine/TrackLabel.h"

class mcAudCompUtils {
public:
    // The mono audio streams that the list's audio tracks (kind 2) of the
    // group make: one per track, as the mix writers play them; 0 for a null
    // group or list.
    static int32_t CalcAudioStreamCountForTrackList(ATrackGroup* trackGroup,
                                                    const ATrackLabelList* tracks);
};

#pragma once

// What a partial replacement (an insert edit into a clip that a writer
// plug-in wrote) knows of its destination and of the marks and tracks that
// describe the range. Filled by the partial replacement's checks, read by the
// file writeback behaviour.

#include <cstdint>

#include "engine/AudioMixdownFormat.h"
#include "engine/ExactEditRate.h"

#include "ImportExport/QelExport.h"

class AComposition;

struct QEL_EXPORT PartialReplacementSettings {
    uint32_t compressionID = 0;     // of the destination media
    ExactEditRate_t videoEditRate;  // of the destination video
    ExactEditRate_t audioEditRate;  // the destination's audio sample rate
    int32_t audioBitDepth = 0;      // of the destination audio
    AComposition* destination = nullptr;
    bool useMarks = false;
    bool useEnabledTracks = false;           // only enabled tracks are exported and counted
    bool exportInactiveAudioTracks = false;  // disabled audio tracks are counted and exported too
    bool reserved = false;                   // copied with the record; not read
    asAudioMixMode_t audioMixMode = kAudioMixMode_DirectOut;
    int32_t firstAudioTrackIndex = -1;  // = the destination's number of video tracks
    int32_t dataTrackIndex = -1;        // = video tracks + audio channels
    bool useSpannedMarkers = false;     // the range comes from spanned markers, not IN and OUT
};

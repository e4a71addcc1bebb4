#pragma once

// What the player renders for a track at a position of the sequence: the
// picture, the ANC element, the samples of an audio track, each from the
// essence (MediaEssence.h) of the media that the track resolves to there with
// the play's precompute chooser.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <vector>

#include "engine/ATrackGroup.h"
#include "engine/PrecomputeChooser.h"
#include "qelsim/Media.h"

namespace qelsim::engine {

// The picture that `label`'s track shows at `position` (black on filler,
// offline or missing media, or a missing track).
void RenderTrackPicture(const ATrackGroup& group, _TrackLabel_t label, int32_t position,
                        const PrecomputeChooser* chooser, const PictureLayout& layout,
                        uint8_t* out);

// The 436M element of the group's first data track at `position`; an element
// without packets when there is none.
std::vector<uint8_t> TrackANCElement(const ATrackGroup& group, int32_t position,
                                     const PrecomputeChooser* chooser);

// Sample s of the play is sample SampleAt(frame) + k of the sequence: the
// samples before a frame, rounded to the nearest sample.
int64_t SamplesBefore(int64_t frame, ExactEditRate_t rate, int32_t sampleRate);

// `count` samples of the track from sequence sample `first` at sampleRate, as
// signed values (bytesPerSample x 8 bits); silence on filler.
void RenderTrackAudio(const ATrack& track, const PrecomputeChooser* chooser, ExactEditRate_t rate,
                      int64_t first, int32_t count, int32_t sampleRate, int32_t bytesPerSample,
                      int32_t* out);

}  // namespace qelsim::engine

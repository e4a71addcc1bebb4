#pragma once

// The same-as-source QuickTime movie writer, and the audio pass that adds the
// sound tracks of a direct-out mix-down to a movie the rendered writer has
// just written. Both play the range once through one play context whose
// consumers (the pass-through video strategy, the QuickTime audio mix writer)
// add the samples to the movie, then finish it: media edits ended, media
// inserted (sound cut to the video's length), aspect, start timecode track
// (00:00:00:00 non-drop when the sequence has none), update and close. After a
// failure the movie storage is closed (as far as it goes) and the file
// deleted; the error then reaches the caller.

#include <cstdint>

#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

class AFileLocator;
class ATrackGroup;
class AudioProjectSetting;
class IExportProgress;
class QTExportState;

// aspect: 1 = 4:3, 2 = 16:9, anything else not set. audioProjectSetting may
// be null; progress is required (without one the assertion "progressCallback"
// is reported and the export goes on without progress reports).
void qtExportSameAsSource(INUXComponentFactory* factory,
                          NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                          ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                          const PrecomputeChooser* precompute, AFileLocator* locator,
                          int16_t aspect, AudioProjectSetting* audioProjectSetting,
                          int32_t audioRate, IExportProgress* progress);

// The movie at locator is reopened; without an audio writer in the state
// nothing happens.
void qtAddSameAsSourceAudio(INUXComponentFactory* factory,
                            NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                            ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                            const PrecomputeChooser* precompute, AFileLocator* locator,
                            int16_t aspect, AudioProjectSetting* audioProjectSetting,
                            int32_t audioRate, IExportProgress* progress);

#pragma once

// Export of one track group through a media-access writer plug-in's sample
// consumer: the engine plays each export range into the media-access
// framework's video strategy, audio exporter and ANC strategy, whose
// synchronizer hands the samples to the consumer.

#include <cstdint>
#include <vector>

#include "engine/AudioClock.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/ExportEnvironment.h"
#include "engine/ExportPlayerParams.h"
#include "engine/IExportProgress.h"
#include "engine/PlayerUncompressedVideoParameters.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QelExport.h"

class AComposition;
class ATrackGroup;
class ATrackLabelList;
class IXAExportTrackInfo;
namespace IXA {
class ISampleConsumer;
}

// Start and stop in edit units of the track group.
struct ExportRange {
    int32_t start = 0;
    int32_t stop = 0;
    int32_t length() const { return stop - start; }
};

struct ExportInfo {
    // Set: the three indices below replace those the track info derives from
    // the output master mob (-1: none given).
    bool overrideTrackIndices = false;
    int32_t videoTrackIndex = -1;
    int32_t firstAudioTrackIndex = -1;
    int32_t dataTrackIndex = -1;
    std::vector<ExportRange> exportRangeList;
};

// The mix-down of a write session's audio mix mode (1 to 5) and its flag.
AudioMixdownFormat_t MakeAudioMixdownFormat(int32_t audioMixMode, bool flag);

// Sets up (cleans up) the consumer's video track, audio tracks and data track
// that the track info has, in that order. A failure raises the logic error
// "NUX call failed: sampleConsumer->Setup (trackIndex, 0)" (or "...Cleanup
// (trackIndex)"); a failed set-up first cleans up the tracks it had set up; a
// failed clean-up still cleans up the other tracks.
void SetupSampleConsumer(IXA::ISampleConsumer* sampleConsumer, IXAExportTrackInfo* trackInfo);
void CleanupSampleConsumer(IXA::ISampleConsumer* sampleConsumer, IXAExportTrackInfo* trackInfo);

// Plays every range of exportInfo, in order, into the consumer; raises an
// XError or a logic error on failure, after every object of the failed range
// is released, the consumer's tracks cleaned up and the track group's marks
// restored. mediaOffline selects the play flags; overrideFlag goes to the
// synchronizer.
QEL_EXPORT void ExportTrackGroupToIXA(
    ATrackGroup* trackGroupToPlay, const ExportInfo& exportInfo, ATrackLabelList* audioTrackList,
    AComposition* outputMasterMob, const videoVitals_t& vitals,
    PlayerUncompressedVideoParameters& outputUncompressedVideoParameters,
    AudioMixdownFormat_t mixdownFormat, audioClock_t audioClock, int32_t outputAudioBitsPerSample,
    const std::vector<int32_t>& trackIndices, IXA::ISampleConsumer* sampleConsumer,
    IExportPlayerParams* playerParams, IExportProgress* progress, bool mediaOffline,
    bool overrideFlag, ProxyMode proxyMode);

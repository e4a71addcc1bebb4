// The engine's queries that the AVI export makes of a track group and of a
// compression: its audio rates, mixed resolutions and compression rasters.

#include <algorithm>

#include "engine/AudioRateMonitor.h"
#include "engine/DIDDescriptor.h"
#include "engine/MixedResolution.h"
#include "engine/SequenceQueries.h"
#include "engine/VCImageSize.h"
#include "engine/VCInfo.h"

#include "EngineState.h"
#include "Log.h"
#include "RasterFreeCompressions.h"
#include "Resolve.h"

using qelsim::engine::Log;
using qelsim::engine::ResolveTrack;

audioVitals_t AudioRateMonitor::GetRawAudioVitals() const {
    return qelsim::engine::State().rawAudioVitals;
}

// One monitor serves the whole process. It is built on the first call and owned here, so callers
// must not delete it.
AudioRateMonitor* GetGlobalAudioRateMonitor() {
    static AudioRateMonitor monitor;
    return &monitor;
}

// Reports the first sound at or after the position, going through the tracks in order. A sound
// late in the first audio track therefore wins over an earlier one in the second.
bool FindAudioVitals(ATrackGroup* trackGroup, int32_t position, audioVitals_t* vitals) {
    if (trackGroup == nullptr || vitals == nullptr) return false;
    for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
        const ATrack* track = trackGroup->GetTrack(i);
        if (track->GetLabel().kind != kTrackKindAudio) continue;
        for (int32_t at = std::max(0, position); at < track->GetLength();) {
            const auto resolved = ResolveTrack(*track, at, nullptr);
            // The cast gives null for absent media and for other kinds of descriptor, so such
            // stretches are passed over.
            if (const auto* sound = dynamic_cast<const DSoundDescriptor*>(resolved.media)) {
                *vitals = sound->GetAudioVitals();
                return true;
            }
            // Moves on by a whole run of the same media; the minimum of 1 keeps the loop advancing
            // if a run is reported as zero.
            at += std::max(1, resolved.run);
        }
    }
    return false;
}

// Compares each picture found in [in, out) with the first one, across all video tracks, and stops
// at the first difference. A null group, a range without pictures or a single picture gives false.
bool IsMixedResolution(ATrackGroup* trackGroup, int32_t in, int32_t out, bool flag1, bool flag2,
                       bool flag3, bool flag4) {
    bool mixed = false;
    bool first = true;
    videoVitals_t seen;
    if (trackGroup != nullptr) {
        for (int32_t i = 0; i < trackGroup->GetNumTracks() && !mixed; ++i) {
            const ATrack* track = trackGroup->GetTrack(i);
            if (track->GetLabel().kind != kTrackKindVideo) continue;
            for (int32_t at = std::max(0, in); at < out && at < track->GetLength() && !mixed;) {
                const auto resolved = ResolveTrack(*track, at, nullptr);
                if (const auto* picture = dynamic_cast<const DIDDescriptor*>(resolved.media)) {
                    const videoVitals_t& v = picture->GetVideoVitals();
                    if (first) {
                        seen = v;
                        first = false;
                    } else {
                        // One differing value is enough: widths of 1920 and 1280 count as mixed
                        // even when the field layout and compression agree.
                        mixed = v.width != seen.width || v.fieldHeight != seen.fieldHeight ||
                                v.fieldCount != seen.fieldCount ||
                                v.compressionId != seen.compressionId;
                    }
                }
                at += std::max(1, resolved.run);
            }
        }
    }
    Log("IsMixedResolution(%d,%d,%d,%d,%d,%d)=%d", in, out, flag1, flag2, flag3, flag4, mixed);
    return mixed;
}

void vcImageSize(uint32_t vcid, videoFormat_t videoFormat, int32_t, int16_t* width,
                 int16_t* fieldHeight) {
    qelsim::engine::FieldRasterOf(vcid, videoFormat, false, width, fieldHeight);
}


/*
 * Scans the composition's tracks once, keeping the index of the first video, first audio and first
 * data track and counting the audio tracks; a null composition leaves the members at their
 * defaults.
 */
#include "ixa/IXAExportTrackInfo.h"

#include "engine/AComposition.h"

IXAExportTrackInfo::IXAExportTrackInfo(AComposition* outputMasterMob,
                                       const std::vector<int32_t>& trackIndices) {
    if (!outputMasterMob) return;
    for (int32_t i = 0; i < outputMasterMob->GetNumTracks(); ++i) {
        // Tracks beyond the end of trackIndices fall back to their one-based position: with {5}
        // and two tracks the indices are 5 and 2.
        const int32_t index = size_t(i) < trackIndices.size() ? trackIndices[size_t(i)] : i + 1;
        switch (outputMasterMob->GetTrackLabel(i).kind) {
            case kTrackKindVideo:
                if (m_video == kNoIXATrack) m_video = index;
                break;
            case kTrackKindAudio:
                if (m_firstAudio == kNoIXATrack) m_firstAudio = index;
                ++m_numAudio;
                break;
            case kTrackKindData:
                if (m_data == kNoIXATrack) m_data = index;
                break;
            default:
                break;
        }
    }
}

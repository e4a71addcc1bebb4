/*
 * Keeps the export settings that exporters share and answers their questions about tracks and
 * fields. The setting stored by SetCachedExportSetting steers later calls: binExportGetFullFrame
 * reads its full-frame answer and GetVideoExportTrackLabel its track mode, so it has to be set
 * before either is called. The audio track list and the field merging depend on their arguments
 * alone.
 */
#include "ImportExport/common/ExportCommon.h"

#include <cstring>

#include "core/Assert.h"
#include "core/XError.h"
#include "engine/FieldUtils.h"
#include "engine/SequenceQueries.h"

namespace {

// Neither pointer is deleted here, so whoever sets one must keep the object alive until it is
// replaced or set to null.
IExportSetting* g_cachedExportSetting = nullptr;
AudioProjectSetting* g_newAudioExportSetting = nullptr;

}  // namespace

void SetCachedExportSetting(IExportSetting* setting) { g_cachedExportSetting = setting; }
IExportSetting* GetCachedExportSetting() { return g_cachedExportSetting; }
void SetNewAudioExportSetting(AudioProjectSetting* setting) { g_newAudioExportSetting = setting; }
AudioProjectSetting* GetNewAudioExportSetting() { return g_newAudioExportSetting; }

unsigned char binExportGetFullFrame() {
    IExportSetting* setting = GetCachedExportSetting();
    FTL_ASSERT(setting != NULL);
    return setting != nullptr && setting->GetFullFrame() ? 1 : 0;
}

unsigned char GetVideoExportTrackLabel(_TrackLabel_t& label, ATrackGroup* trackGroup,
                                       unsigned char firstOnly) {
    if (trackGroup == nullptr) return 0;
    // The setting decides which tracks count: without one none is chosen.
    const IExportSetting* setting = GetCachedExportSetting();
    FTL_ASSERT(setting != NULL);
    if (setting == nullptr) return 0;
    const bool enabledTracks = setting->GetTrackMode();
    bool chosen = false;
    // Counts down so that the track with the highest index is met first. In enabled-track mode
    // firstOnly plays no part, and no enabled video track means 0 with the label untouched.
    for (int32_t i = trackGroup->GetNumTracks() - 1; i >= 0; --i) {
        const _TrackLabel_t track = trackGroup->GetTrackLabel(i);
        if (track.kind != kTrackKindVideo) continue;
        if (enabledTracks) {
            if (CMGetTrackEnable(trackGroup, track)) {
                label = track;
                return 1;
            }
            continue;
        }
        if (!chosen) {
            // Writes the top track as a fallback while the search goes on. With video tracks 3, 2
            // and 1 and only 1 monitored, the label holds 3 first and then 1; with none monitored
            // it stays 3.
            label = track;
            chosen = true;
            if (firstOnly != 0) return 1;
        }
        if (CMGetTrackMonitor(trackGroup, track)) {
            label = track;
            return 1;
        }
    }
    return chosen ? 1 : 0;
}

ATrackLabelList* GetAudioExportTrackLabelList(ATrackGroup* trackGroup,
                                              unsigned char useEnabledTracks,
                                              unsigned char keepDisabled) {
    ATrackLabelList* audioTracks = CMGetTracks(
        trackGroup, useEnabledTracks != 0 ? kCMTracksAll | kCMTracksEnabledOnly : kCMTracksAll);
    FTL_ASSERT(audioTracks != NULL);
    if (audioTracks == nullptr) return nullptr;
    if (keepDisabled == 0) {
        // Walks the group and not the list, so removing labels from the list cannot upset the
        // index.
        for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
            const ATrack* track = trackGroup->GetTrack(i);
            if (IsTrackDisabled(track)) audioTracks->Remove(track->GetLabel());
        }
    }
    audioTracks->SelectKinds(kTrackKindAudio, kTrackKindMasterAudio);
    audioTracks->SetOrder(0);
    return audioTracks;
}

void MakeFrameFrom2Fields(char* dst, char* src, int rows, int width, int bytesPerPixel,
                          int unitsPerPixel, int fieldAlignment, unsigned char fieldOneTopped,
                          unsigned char, QEL::AttrFrameLayout layout, short topLines,
                          short bottomLines) {
    // The black-line counts are per field, hence the factor 2: 512 rows with topLines 8 and
    // bottomLines 5 keep 512 - 26 = 486. The error reports this count whichever argument was
    // refused.
    const int kept = rows - 2 * (topLines + bottomLines);
    if (dst == nullptr || src == nullptr || topLines < 0 || bottomLines < 0 || kept <= 0 ||
        width <= 0 || bytesPerPixel <= 0 || unitsPerPixel <= 0) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "ExportCommon")
             .AddParam("str methodName", "MakeFrameFrom2Fields")
             .AddParam("str valName", "rows")
             .AddParam("int32 val", static_cast<int32_t>(kept));
    }
    // Interleaved rows already stand in display order, so one copy is enough, starting at row 16
    // for topLines 8. The field-order and alignment arguments matter only to the separated fields
    // below.
    if (layout.code == kFrameLayoutInterleavedFields) {
        const size_t row = size_t(width) * size_t(bytesPerPixel) * size_t(unitsPerPixel);
        std::memcpy(dst, src + size_t(2 * topLines) * row, size_t(kept) * row);
        return;
    }
    GenericMakeFrameFrom2Fields(src, dst, width, rows, fieldOneTopped, bytesPerPixel, unitsPerPixel,
                                fieldAlignment, topLines, bottomLines);
}

void AudioProjectSetting::CheckValidity(AudioProjectSetting* setting, const char* valueName) {
    // Validate comes first, with the caller's value name. If it returns, validity is asked again,
    // and a setting that is still invalid raises below, as a null one does.
    if (setting != nullptr && !setting->IsValid()) setting->Validate(valueName);
    if (setting != nullptr && setting->IsValid()) return;
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "AudioProjectSetting")
         .AddParam("str methodName", "CheckValidity")
         .AddParam("str valName", valueName)
         .AddParam("ptr val", static_cast<const void*>(setting));
}

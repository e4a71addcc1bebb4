#pragma once

// The export functions that every desktop, XDCAM and HDV exporter shares: the
// process-wide cached export setting and audio export setting, the choice of
// the video track and of the audio tracks to export, and the merging of two
// fields into one frame.

#include <cstdint>

#include "engine/ATrackGroup.h"
#include "engine/Attributes.h"
#include "engine/AudioProjectSetting.h"
#include "engine/IExportSetting.h"
#include "engine/TrackLabel.h"

#include "ImportExport/QelExport.h"

// One process-wide pointer each, not owned, without a lock: the host sets them
// on its thread before an export runs.
QEL_EXPORT void SetCachedExportSetting(IExportSetting* setting);
IExportSetting* GetCachedExportSetting();
void SetNewAudioExportSetting(AudioProjectSetting* setting);
QEL_EXPORT AudioProjectSetting* GetNewAudioExportSetting();

// The cached export setting's full-frame answer (two fields are merged into one
// frame); 0 after the assertion when no setting is cached.
QEL_EXPORT unsigned char binExportGetFullFrame();

// The video track to export, walking the group's video tracks from the top:
// with the cached setting's track mode on, the first enabled one; otherwise the
// top one at once when firstOnly, else the first monitored one, or the top one
// when none is monitored. 1 when a track was chosen (label written), else 0
// (label untouched).
QEL_EXPORT unsigned char GetVideoExportTrackLabel(_TrackLabel_t& label, ATrackGroup* trackGroup,
                                                  unsigned char firstOnly);

// A new list, owned by the caller, of the group's audio (kind 2) and audio
// master (kind 7) tracks: only the enabled ones when useEnabledTracks, without
// the disabled (inactive) ones unless keepDisabled. Null, after the assertion
// "audioTracks != NULL", when the group gives no track list.
QEL_EXPORT ATrackLabelList* GetAudioExportTrackLabelList(ATrackGroup* trackGroup,
                                                         unsigned char useEnabledTracks,
                                                         unsigned char keepDisabled);

// Merges a frame of two fields into dst without their black lines: with the
// layout 'IFLD' the interleaved frame's rows - 2 x (topLines + bottomLines)
// rows from row 2 x topLines, otherwise the engine's GenericMakeFrameFrom2Fields
// of the two separated fields. Rows are width x bytesPerPixel x unitsPerPixel
// bytes. Black-line counts that leave no row raise "CORE_INVALID_VALUE" before
// anything is written. The ninth argument is not used.
QEL_EXPORT void MakeFrameFrom2Fields(char* dst, char* src, int rows, int width, int bytesPerPixel,
                                     int unitsPerPixel, int fieldAlignment,
                                     unsigned char fieldOneTopped, unsigned char unused,
                                     QEL::AttrFrameLayout layout, short topLines,
                                     short bottomLines);

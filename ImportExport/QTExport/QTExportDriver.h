#pragma once

// The QuickTime movie export of a track group, on the calling thread: it
// chooses between a same-as-source movie (the source's compressed samples
// copied) and a rendered one (frames and sound pulled by the wrapper's export
// component), asks the user where a choice is needed, builds the export
// state's consumers and runs the writer; a rendered movie is then finished and,
// when the setting asks, rewritten for fast start.

#include <cstdint>

#include "core/FileLocator.h"
#include "engine/ATrackGroup.h"
#include "engine/ExactEditRate.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QelExport.h"

class AudioProjectSetting;
class IExportProgress;
class SequenceMonitorInterface;

// Exports [in, out) of the group (both -1: its export offsets) into the
// destination. exportSettings must not be null; audioProjectSetting and
// progress may be. Every failure is an XError ("BASE_USER_ABORT" after a
// cancel or a question the user declined); whatever the export wrote is
// deleted before the error reaches the caller, and an existing file at the
// destination is replaced.
QEL_EXPORT void binExportQT2(ATrackGroup* trackGroup, AFileLocator* const destination,
                             IExportSetting* setting, int32_t in, int32_t out,
                             unsigned char topVideoTrackOnly, const PrecomputeChooser* chooser,
                             IExportSetting* exportSettings, SequenceMonitorInterface* monitor,
                             AudioProjectSetting* audioProjectSetting, const videoVitals_t& vitals,
                             IExportProgress* progress);

// The movie time scale of a rate with `scale` units per frame: count x 10^e x
// scale, or count x scale / 10^-e for a negative exponent (towards zero), in
// 32-bit arithmetic (29.97 and 1000 give 29970). A result that does not fit,
// or an exponent beyond 9, raises "CORE_INVALID_VALUE".
int32_t ComputeTimeScale(ExactEditRate_t rate, int32_t scale);

bool IsPackedHexrCompression(uint32_t compressionId);

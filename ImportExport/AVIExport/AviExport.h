#pragma once

// The AVI export: one play of a track group's range into one AVI file, the
// video through AVIVideoExpConsumerStrategy, the audio through the engine's
// AVI mix writer.

#include <cstdint>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "engine/ATrackGroup.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"

#include "ImportExport/QelExport.h"

inline constexpr const char* kAVIStopIfMixedResolution =
    "Export_StopIf_Cannot_Export_Mixed_Resolution_Sequence";

// Writes [in, out) of the group (GetExportOffsets decides the range) into the
// destination. Every failure is an XError raised to the caller; the file is
// deleted after any error but the size-limit error, which keeps what was
// written as a playable file.
QEL_EXPORT void binExportAVI1(ATrackGroup* trackGroup, AFileLocator* destination,
                              IExportSetting* setting, int32_t in, int32_t out,
                              unsigned char topVideoTrackOnly, const PrecomputeChooser* chooser,
                              std::set<std::string>* stopIfs);

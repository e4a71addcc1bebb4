#pragma once

// The Windows Media export: the range between the in and out points of a
// track group as a Windows Media (ASF) file, through the SDK's writer.

#include <cstdint>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "engine/ATrackGroup.h"
#include "engine/AudioProjectSetting.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"

#include "ImportExport/QelExport.h"

// Raises "AUDIO_EXPORT_CANNOT_PROCEED" to the host. Without a stop-if set
// every other failure has been shown when it returns and a cancel ends it
// silently; with a set nothing is shown and every failure, a cancel
// included, is raised, so an unattended export never looks like a success.
// A failed export leaves no file.
QEL_EXPORT void binExportWM1(ATrackGroup* trackGroup, const PrecomputeChooser* chooser,
                             AFileLocator* file, IExportSetting* setting, int32_t in, int32_t out,
                             uint8_t mixFlag, AudioProjectSetting* audioSetting,
                             const videoVitals_t& vitals, int audioBits,
                             std::set<std::string>* stopIfs);

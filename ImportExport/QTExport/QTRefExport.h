#pragma once

// The QuickTime reference export of a track group: a movie that holds only
// track structure, sample tables and data references into the sequence's
// source media files, with an optional audio mix-down file beside it. Nothing
// is played except to render effects that are not rendered yet.

#include <cstdint>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "engine/ATrackGroup.h"
#include "engine/IExportSetting.h"
#include "engine/PrecomputeChooser.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/QTExport/QTFileMobSearch.h"

class SequenceMonitorInterface;

// Writes [inPoint, outPoint) of inMob (the group's edit units, adjusted by the
// export offsets and clamped to the group; a negative out point is the end)
// into inLocation as a reference movie. inMob, inLocation and exportSettings
// must not be null. Every failure is an XError ("BASE_USER_ABORT" after a
// cancel); the movie and the mix-down file this call made are deleted before
// the error reaches the caller. With stopIfs, questions become errors or are
// passed over instead of dialogs. The unnamed flag is accepted and not read.
QEL_EXPORT void QTCompExportTrackGroup(
    ATrackGroup* inMob, unsigned char bothEyes, const PrecomputeChooser* chooser, int32_t inPoint,
    int32_t outPoint, AFileLocator* inLocation, bool keepTrackState, bool topVideoTrackOnly,
    bool renderEffects, bool mixdownAudio, bool useFillerPicture, int16_t aspect, bool,
    bool enabledTracksOnly, bool networkReferences, bool allowShareCreation,
    bool checkMediaOnline, int32_t audioRate, int32_t audioBits, VolumeGroupForFn volumeGroupFor,
    bool* effectsRendered, SequenceMonitorInterface* monitor, IExportSetting* exportSettings,
    std::set<std::string>* stopIfs);

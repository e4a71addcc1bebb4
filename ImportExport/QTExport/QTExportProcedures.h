#pragma once

// The rendered QuickTime movie writer: the export state's consumers become
// running play contexts, and the wrapper's export from procedures writes the
// movie, pulling every frame and sound buffer through the data callback on the
// calling thread. The movie is then reopened for its timecode track and
// picture aspect. A direct-out mix-down is held back from the export component
// (unless "/Tessary/UseOldQTCustomDirectOutBehaviour" is on) and added
// afterwards by the audio pass as same-as-source sound tracks.
//
// The writer deletes no file: after a failure the movie is as the export
// component left it, and the caller decides what becomes of it.

#include <cstdint>

#include "engine/PrecomputeChooser.h"
#include "engine/VideoVitals.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

// Direct-out audio (track kind 5) is held back for the audio pass unless the
// host's toggle asks for the old behaviour, which keeps it in the export.
inline constexpr const char* kOldDirectOutToggle = "/Tessary/UseOldQTCustomDirectOutBehaviour";
inline constexpr uint8_t kDirectOutKind = 5;

class AFileLocator;
class ATrackGroup;
class AudioProjectSetting;
class IExportProgress;
class QTExportState;

// aspect: 1 = 4:3, 2 = 16:9, anything else not set. audioProjectSetting and
// progress may be null. Every failure is an XError raised after the play
// contexts are stopped and destroyed; a held-back audio writer is back in the
// state's audioWriter by then, so the caller disposes of it as of any other.
void qtExportUsingProcedures(INUXComponentFactory* factory,
                             NUXPtr<QTWrapper::IQTExportManager> manager, QTExportState* state,
                             ATrackGroup* trackGroup, videoVitals_t vitals, int32_t in, int32_t out,
                             const PrecomputeChooser* precompute, AFileLocator* locator,
                             int16_t aspect, AudioProjectSetting* audioProjectSetting,
                             IExportProgress* progress, int32_t audioRate);

// The movie-export status of ExportFromProcedures: nothing for 0; else its
// dialog (when it has one) and the error it ends the export with.
void ReportExportFromProceduresStatus(int32_t status);

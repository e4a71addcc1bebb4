#pragma once

// The XDCAM MXF export's entry points (the export itself is XdcamExporter).
// The bytes go to the ExportWriter the caller hands in (a file writer, or
// the clip writer of an XDCAM device); everything runs on the caller's
// thread.
//
// The writer's file is the export's: a whole file is finished (Finish)
// before success is answered, and whatever else the export ends in (a
// refusal, a failure, a cancel, an error raised) ends with the writer's
// CloseAndDelete, so no empty, header-only or cut-short file is left.

#include <cstdint>

#include "engine/AComposition.h"
#include "engine/IExportProgress.h"
#include "engine/PrecomputeChooser.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/common/ExportWriter.h"

class XdcamExportSetting;

enum XdcamExportStatus : int32_t {
    XdcamExportSuccess = 0,
    XdcamExportUserAbort = 1,
    XdcamExportNoSpace = 2,
    XdcamExportTooManyAudio = 3,
    XdcamExportNotExportable = 4,
    XdcamExportMediaOffline = 5,
};

// ExportToXdcamFileWithStatus without a progress object: true exactly when it
// answers XdcamExportSuccess.
QEL_EXPORT bool ExportToXdcamFile(AComposition* composition, const PrecomputeChooser* chooser,
                                  const XdcamExportSetting* setting, ExportWriter* writer,
                                  bool interactive);

// Exports the composition into the writer. Refusals and failures answer their
// status; with the propagate flag set they raise their XError instead. Errors
// before the play (an invalid call or setting) always raise.
QEL_EXPORT XdcamExportStatus ExportToXdcamFileWithStatus(AComposition* composition,
                                                         const PrecomputeChooser* chooser,
                                                         const XdcamExportSetting* setting,
                                                         ExportWriter* writer,
                                                         IExportProgress* progress,
                                                         bool interactive);

// Process-wide, false at load; not synchronised.
QEL_EXPORT bool GetPropogateXDCamErrors();
QEL_EXPORT void SetPropogateXDCamErrors(bool propagate);

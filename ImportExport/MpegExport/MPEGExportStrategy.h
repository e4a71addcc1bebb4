#pragma once

// The video strategy of a long-GOP MPEG-2 export (the HDV export, and the base
// of the XDCAM HD and RYD MPEG-2 strategies): the engine encodes or splices
// MPEG-2 with the setting, and each coded picture goes unchanged to the
// output handler.

#include "engine/EncodeOutputHandlers.h"
#include "engine/MPEGExportSetting.h"

#include "ImportExport/QelExport.h"
#include "ImportExport/common/LongGopExportStrategy.h"

class QEL_EXPORT MPEGExportStrategy
    : public LongGopExportStrategy<MPEGExportSetting, MPEGEncodeOutputHandler> {
public:
    // Asserts "m_outputStream" when no handler is given. With showProgress
    // each picture shows "Exporting MPEG video...".
    MPEGExportStrategy(MPEGExportSetting* setting, MPEGEncodeOutputHandler* outputStream,
                       bool showProgress);

    bool ShouldDoQuickExport() override { return false; }
    bool IsXDCAMHDAncData() override { return false; }
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t done, int32_t total, NVS::AVideoSample* sample) override;
    // The export setting, after asserting that it names a compression.
    bool NeedSplicer(SplicerSetting** setting) override;
};

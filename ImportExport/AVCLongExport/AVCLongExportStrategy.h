#pragma once

// The video strategy of a long-GOP AVC export (the base of the XDCAM and RYD
// AVC strategies, which say whether the export carries ANC data): the engine
// encodes or splices AVC with the setting, and each coded picture goes
// unchanged, with the frame's info, to the output handler.

#include "engine/AVCLongExportSetting.h"
#include "engine/EncodeOutputHandlers.h"

#include "ImportExport/common/LongGopExportStrategy.h"

class AVCLongExportStrategy
    : public LongGopExportStrategy<AVCLongExportSetting, AVCLongEncodeOutputHandler> {
public:
    // Asserts "m_outputStream" when no handler is given. With showProgress
    // each picture shows "Exporting AVCLong video...".
    AVCLongExportStrategy(AVCLongExportSetting* setting, AVCLongEncodeOutputHandler* outputStream,
                          bool showProgress);

    bool ShouldDoQuickExport() override { return true; }
    bool CheckCompressionType(PlayThing*, uint32_t, bool*) override { return true; }
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t done, int32_t total, NVS::AVideoSample* sample) override;
    bool NeedSplicer(SplicerSetting** setting) override;
};

/*
 * Hands each coded picture to the output handler as it comes from the engine, one call per sample,
 * and lets the base class supply the splicer setting.
 */
#include "ImportExport/MpegExport/MPEGExportStrategy.h"

MPEGExportStrategy::MPEGExportStrategy(MPEGExportSetting* setting,
                                       MPEGEncodeOutputHandler* outputStream, bool showProgress)
    : LongGopExportStrategy(setting, outputStream, showProgress) {}

bool MPEGExportStrategy::CheckCompressionType(PlayThing*, uint32_t, bool*) {
    FTL_ASSERT(FALSE);
    return true;
}

void MPEGExportStrategy::ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&,
                                       int32_t done, int32_t total, NVS::AVideoSample* sample) {
    // The handler and the picture are both fetched before anything is written, and the progress
    // moves only after the picture has been handed over.
    MPEGEncodeOutputHandler& output = OutputStream("MPEGExportStrategy");
    const LongGopPicture picture = LongGopPictureOf(sample, "MPEGExportStrategy");
    output.OutputData(picture.data, picture.size, nullptr, 0, false);
    if (m_showProgress) ShowLongGopProgress("Exporting MPEG video...", done, total);
}

bool MPEGExportStrategy::NeedSplicer(SplicerSetting** setting) {
    // A null setting skips the assertion and still reaches SpliceWithSetting.
    if (m_pExportSetting != nullptr) FTL_ASSERT(m_pExportSetting->GetVCID() != 0);
    return SpliceWithSetting(setting);
}

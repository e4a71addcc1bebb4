/*
 * Hands each coded AVC picture taken from the sample to the output handler as it is; splicing and
 * the progress display come from the shared long-GOP base.
 */
#include "ImportExport/AVCLongExport/AVCLongExportStrategy.h"

AVCLongExportStrategy::AVCLongExportStrategy(AVCLongExportSetting* setting,
                                             AVCLongEncodeOutputHandler* outputStream,
                                             bool showProgress)
    : LongGopExportStrategy(setting, outputStream, showProgress) {}

void AVCLongExportStrategy::ProcessSample(char*, const videoVitals_t&, const VideoInfo_t& info,
                                          int32_t done, int32_t total, NVS::AVideoSample* sample) {
    AVCLongEncodeOutputHandler& output = OutputStream("AVCLongExportStrategy");
    const LongGopPicture picture = LongGopPictureOf(sample, "AVCLongExportStrategy");
    // The picture's bytes come from the sample; the buffer argument goes unused, and no second
    // buffer is passed.
    output.OutputData(picture.data, picture.size, nullptr, 0, false, info);
    if (m_showProgress) ShowLongGopProgress("Exporting AVCLong video...", done, total);
}

bool AVCLongExportStrategy::NeedSplicer(SplicerSetting** setting) {
    return SpliceWithSetting(setting);
}

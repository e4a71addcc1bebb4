/*
 * Passes the engine's callbacks on to the file-manager wrapper and reports progress to the host.
 * Coded pictures come through the encode output handlers, ANC frames and audio samples through
 * adapters of their own. No adapter here keeps media data: each call hands its pointer and size
 * straight on.
 */
#include "ImportExport/RydExport/RydExportStrategies.h"

#include "core/FourCC.h"
#include "core/Microseconds.h"
#include "core/Progress.h"
#include "core/Translate.h"
#include "core/XError.h"

namespace {

constexpr int64_t kWaitingReportMicroseconds = 1000000;

}  // namespace

// RydExporter::Export looks for the code raised here to tell a cancel from a failure.
void RydProgressReport::Report(int32_t current, int32_t total) {
    if (mp_progress != nullptr) {
        mp_progress->SetProgress(current, total);
        if (mp_progress->IsAborted()) +XError("BASE_USER_ABORT");
    }
    if (m_interactive) DisplayTherm(stx_func("Exporting RYD..."), current, total, true);
}

void RydProgressReport::ReportWhileWaiting(int64_t& lastReport, int32_t current, int32_t total) {
    const int64_t now = NvMicroseconds();
    // The cancel check sits in Report, so it is skipped together with the report until more than a
    // second has passed.
    if (now - lastReport <= kWaitingReportMicroseconds) return;
    lastReport = now;
    Report(current, total);
}

void RydMPEGEncodeOutputHandler::OutputData(const uint8_t* data, int32_t size, const uint8_t* extra,
                                            int32_t extraLength, bool last) {
    VideoInfo_t blank;
    blank.width = 0;
    blank.height = 0;
    blank.fieldOneTopped = 0;
    blank.fieldDominance = 0;
    blank.frameLayout = {FourCC("UDEF"), -1, false};
    blank.m_mapperInfoValid = false;
    mp_wrapper->AddVideoFrame(data, size, extra, extraLength, last, blank);
}

void RydAVCLongEncodeOutputHandler::OutputData(const uint8_t* data, int32_t size,
                                               const uint8_t* extra, int32_t extraLength, bool last,
                                               const VideoInfo_t& info) {
    mp_wrapper->AddVideoFrame(data, size, extra, extraLength, last, info);
}

bool RydANCExportStrategy::ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) {
    // Both outputs are set whatever the answer is.
    ahead = 1;
    kept = 1;
    return mp_wrapper->CanBufferANCData();
}

void RydANCExportStrategy::ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) {
    // Frames count from zero: with 100 samples to read, frame 99 is the last. While the count is
    // still 0, no frame is marked. Widening both sides avoids a signed and unsigned comparison.
    const bool last = m_samplesToRead > 0 && int64_t(frame) == int64_t(m_samplesToRead) - 1;
    mp_wrapper->AddANCData(data, size, frame, last);
}

void RydAudioExport::WriteAudioData(const audioVitals_t&, int32_t, int32_t channel, char* data,
                                    int32_t byteCount) {
    // Checked before the cast below, which would turn a negative count into a huge unsigned one.
    if (byteCount < 0) +XError("CORE_UNABLE_TO_DO").AddParam("int32 unableValue", byteCount);
    mp_wrapper->WriteAudio(channel, reinterpret_cast<const uint8_t*>(data), uint32_t(byteCount));
}

#pragma once

// The engine adapters of the RYD export: what the play calls, handing every
// coded picture, audio block and ANC frame to the file-manager wrapper.
//
// The video strategies pass the engine's pictures on like the long-GOP
// strategies they derive from, report progress (and a cancel, as
// "BASE_USER_ABORT") and hold the engine back while the wrapper's video pool
// is full. The two encode output handlers hand each picture to the wrapper,
// the audio exporter each channel's samples, the ANC strategy each frame's
// 436M element, the range's last frame marked as such.

#include <atomic>
#include <cstdint>

#include "engine/ANCExportStrategy.h"
#include "engine/EncodeOutputHandlers.h"
#include "engine/GenAudioExporter.h"
#include "engine/IExportProgress.h"

#include "ImportExport/AVCLongExport/AVCLongExportStrategy.h"
#include "ImportExport/MpegExport/MPEGExportStrategy.h"
#include "ImportExport/RydExport/RydFileMgrWrapper.h"

// Progress and cancel of a RYD export's video strategy: `SetProgress` of the
// progress object (when given), then its cancel raised as "BASE_USER_ABORT";
// the engine's progress bar "Exporting RYD..." when interactive.
class RydProgressReport {
public:
    RydProgressReport(IExportProgress* progress, bool interactive)
        : mp_progress(progress), m_interactive(interactive) {}

    void Report(int32_t current, int32_t total);
    // Reports at most once a second while the strategy holds the engine back;
    // `lastReport` is the strategy class's time of its last such report.
    void ReportWhileWaiting(int64_t& lastReport, int32_t current, int32_t total);

private:
    IExportProgress* mp_progress;
    bool m_interactive;
};

// What the two video strategies add to their long-GOP base (MPEGExportStrategy
// or AVCLongExportStrategy, constructed without their own progress).
template <class Base>
class RydLongGopExportStrategy : public Base {
public:
    template <class Setting, class Handler>
    RydLongGopExportStrategy(Setting* setting, Handler* handler, RydFileMgrWrapper* wrapper,
                             IExportProgress* progress, bool interactive)
        : Base(setting, handler, false), mp_wrapper(wrapper), m_progress(progress, interactive) {}

    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t done, int32_t total, NVS::AVideoSample* sample) override {
        Base::ProcessSample(buffer, vitals, info, done, total, sample);
        m_currentFrame = done;
        m_total = total;
        m_progress.Report(m_currentFrame, m_total);
    }
    // One frame at a time, while the wrapper has room for it.
    bool ShouldContinueToProcessSample(int32_t pending) override {
        if (pending < 1 && mp_wrapper->CanAcceptVideo()) return true;
        int64_t last = s_waitingReport.load();
        m_progress.ReportWhileWaiting(last, m_currentFrame, m_total);
        s_waitingReport.store(last);
        return false;
    }

private:
    int32_t m_currentFrame = 0;
    int32_t m_total = 1;
    RydFileMgrWrapper* mp_wrapper;
    RydProgressReport m_progress;
    // One per strategy class; it only paces reports.
    static inline std::atomic<int64_t> s_waitingReport{0};
};

class RydMPEGExportStrategy : public RydLongGopExportStrategy<MPEGExportStrategy> {
public:
    using RydLongGopExportStrategy::RydLongGopExportStrategy;
};

class RydAVCLongExportStrategy : public RydLongGopExportStrategy<AVCLongExportStrategy> {
public:
    using RydLongGopExportStrategy::RydLongGopExportStrategy;
    // A RYD file carries its ANC data on a track of its own.
    bool IsXDCAMHDAncData() override { return false; }
};

class RydMPEGEncodeOutputHandler : public MPEGEncodeOutputHandler {
public:
    explicit RydMPEGEncodeOutputHandler(RydFileMgrWrapper* wrapper) : mp_wrapper(wrapper) {}
    // The picture with a blank frame info: MPEG-2 pictures carry their own
    // picture type.
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last) override;

private:
    RydFileMgrWrapper* mp_wrapper;
};

class RydAVCLongEncodeOutputHandler : public AVCLongEncodeOutputHandler {
public:
    explicit RydAVCLongEncodeOutputHandler(RydFileMgrWrapper* wrapper) : mp_wrapper(wrapper) {}
    void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra, int32_t extraLength,
                    bool last, const VideoInfo_t& info) override;

private:
    RydFileMgrWrapper* mp_wrapper;
};

class RydANCExportStrategy : public ANCExportStrategy {
public:
    explicit RydANCExportStrategy(RydFileMgrWrapper* wrapper) : mp_wrapper(wrapper) {}

    EditRate_t GetEditRate() override { return mp_wrapper->GetEditRate(); }
    bool ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) override;
    void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) override;
    int32_t GetSamplesToRead(int32_t n) override { return m_samplesToRead = n; }
    QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool) override { return 0; }

private:
    RydFileMgrWrapper* mp_wrapper;
    int32_t m_samplesToRead = 0;
};

class RydAudioExport : public GenAudioExporter {
public:
    explicit RydAudioExport(RydFileMgrWrapper* wrapper) : mp_wrapper(wrapper) {}

    void SetOutputDetails(const audioVitals_t&) override {}
    void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                        char* data, int32_t byteCount) override;
    int32_t MaxFifoSizeInSamplesToSet() override { return 8192; }
    void AudioDataDone() override { mp_wrapper->FlushAudio(); }
    bool ShouldContinueProcessingSample() override { return mp_wrapper->CanAcceptAudio(); }

private:
    RydFileMgrWrapper* mp_wrapper;
};

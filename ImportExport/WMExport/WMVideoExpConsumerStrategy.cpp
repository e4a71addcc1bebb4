/*
 * Turns rendered frames into 'Y422' pictures and passes them to the writer object under a running
 * time stamp. New stores the writer and the input list, PreLoad checks the raster and sizes the
 * frame buffer, and ProcessSample strips a frame, resizes it where needed and writes it. PreLoad
 * and ProcessSample both ask WMFrameNeedsResize, so the check and the processing agree.
 * ProcessSample advances m_videoTime, which ShouldContinueToProcessSample compares with the audio
 * time to hold video back.
 */
#include "ImportExport/WMExport/WMVideoExpConsumerStrategy.h"

#include "core/FourCC.h"
#include "engine/PlayThing.h"

#include "ImportExport/WMExport/WMExportImpl.h"
#include "ImportExport/common/ExportCommon.h"
#include "base/ErrorBoundary.h"

namespace {

constexpr uint64_t kMaxVideoLead = 10000000;  // one second, 100 ns units
constexpr int32_t kBytesPerPixel = 2;         // 'Y422'

// Blank lines are counted per field, so they are multiplied by the field count, and a count of 0
// is taken as 1. With height 486, blankTop 3, blankBottom 0 and two fields, 486 - 3 * 2 leaves
// 480.
int32_t VisibleLines(const videoVitals_t& vitals, const VideoInfo_t& info) {
    return info.height -
           (info.blankTop + info.blankBottom) * std::max<int32_t>(vitals.fieldCount, 1);
}

}  // namespace

bool WMFrameNeedsResize(const IExportSetting& setting, const videoVitals_t& vitals,
                        const VideoInfo_t& info) {
    return setting.GetDestHeight() != VisibleLines(vitals, info) ||
           setting.GetDestWidth() != info.width;
}

WMVideoExpConsumerStrategy* WMVideoExpConsumerStrategy::New(_TrackLabel_t label,
                                                            const videoVitals_t& vitals,
                                                            const int32_t* inputs,
                                                            unsigned long unused,
                                                            WMExportImpl* writer) {
    // Checked first because the next line already calls into the writer.
    if (writer == nullptr) +XError("WM_EXP_CONS_INVALID_PARAM");
    auto* strategy = new WMVideoExpConsumerStrategy(writer->ExportSetting());
    strategy->IWMVideoExpConsumer(label, vitals, inputs, unused, writer);
    return strategy;
}

WMVideoExpConsumerStrategy::WMVideoExpConsumerStrategy(IExportSetting* setting)
    : VideoExportStrategy(setting, QEL::AttrPixelFormat(FourCC("Y422"))) {}

WMVideoExpConsumerStrategy::~WMVideoExpConsumerStrategy() = default;

void WMVideoExpConsumerStrategy::IWMVideoExpConsumer(_TrackLabel_t, const videoVitals_t&,
                                                     const int32_t* inputs, unsigned long,
                                                     WMExportImpl* writer) {
    mp_writer = writer;
    m_frameBuffer.clear();
    m_resizeBuffer.clear();
    m_videoTime = 0;
    m_inputs.clear();
    if (inputs == nullptr) return;
    // The loop stops at the end mark, which is added after it so that m_inputs.data() can be
    // handed on as a terminated list. A list holding nothing but the mark gives one element, while
    // a null list stays empty and reaches WriteSample as null.
    for (const int32_t* i = inputs; *i != kWMInputListEnd; ++i) m_inputs.push_back(*i);
    m_inputs.push_back(kWMInputListEnd);
}

void WMVideoExpConsumerStrategy::PreLoad(APlayer*, const videoVitals_t& vitals,
                                         const VideoInfo_t& info) {
    // Two fields resized apart would be two pictures; only full frames can be.
    if (vitals.fieldCount == 2 && !binExportGetFullFrame() &&
        WMFrameNeedsResize(*m_pExportSetting, vitals, info))
        +XError("WM_INTERLACED_RESIZE_NEEDS_FULL_FRAMES");
    // Sized for the whole raster, blank lines included; a negative width or height counts as 0.
    m_frameBuffer.assign(size_t(std::max<int16_t>(info.width, 0)) *
                             size_t(std::max<int16_t>(info.height, 0)) * kBytesPerPixel,
                         0);
}

QEL::AttrFrameLayout WMVideoExpConsumerStrategy::GetRequiredFrameLayout(PlayThing* thing) {
    QEL::AttrFrameLayout layout;
    if (thing != nullptr) thing->CanUProduce(QEL::kAttrFrameLayout, &layout);
    // Other layouts pass through unchanged, and a null thing leaves the default one.
    if (layout.code == kFrameLayoutInterleavedFields) {
        layout.code = FourCC("SPFD");
        if (layout.value == -1) layout.value = 0;
    }
    return layout;
}

void WMVideoExpConsumerStrategy::ProcessSample(char* buffer, const videoVitals_t& vitals,
                                               const VideoInfo_t& info, int32_t, int32_t,
                                               NVS::AVideoSample*) {
    XError kept = GuardXError(__FILE__, __LINE__, [&] {
        const char* picture = nullptr;
        uint32_t size = 0;
        if (!WMFrameNeedsResize(*m_pExportSetting, vitals, info)) {
            size = uint32_t(info.width) * uint32_t(VisibleLines(vitals, info)) * kBytesPerPixel;
            // Grows the buffer when this frame needs more than PreLoad reserved.
            if (m_frameBuffer.size() < size) m_frameBuffer.resize(size);
            StripBlackLinesAndMergeIntoFrame(m_frameBuffer.data(), buffer, vitals, info, 1,
                                             kBytesPerPixel, nullptr, nullptr);
            picture = m_frameBuffer.data();
        } else {
            size = uint32_t(m_pExportSetting->GetDestWidth()) *
                   uint32_t(m_pExportSetting->GetDestHeight()) * kBytesPerPixel;
            if (m_resizeBuffer.empty()) m_resizeBuffer.resize(size);
            StripBlackLinesResizeAndMergeIntoFrame(m_resizeBuffer.data(), buffer, vitals, info, 1,
                                                   kBytesPerPixel, nullptr, nullptr);
            picture = m_resizeBuffer.data();
        }
        mp_writer->WriteSample(picture, size, m_inputs.empty() ? nullptr : m_inputs.data(),
                               m_videoTime, true);
        // Advanced after the write, so the first picture is stamped 0 and a write that raises
        // leaves the time where it was.
        m_videoTime += mp_writer->FrameDuration();
    });
    if (!kept.IsEmpty()) xraisexerror(kept);
}

bool WMVideoExpConsumerStrategy::ShouldContinueToProcessSample(int32_t) {
    // Only a pass that feeds audio moves the audio time on.
    if (mp_writer->AudioChannels() == 0 || !mp_writer->PassFeedsAudio()) return true;
    // With the audio at 5000000, video goes on up to and including 15000000; beyond that the
    // answer is false until the audio catches up.
    return m_videoTime <= mp_writer->AudioTime() + kMaxVideoLead;
}

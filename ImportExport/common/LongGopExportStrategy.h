#pragma once

// What the long-GOP pass-through strategies (MPEG-2 and AVC) share: the engine
// encodes or splices the pictures with the strategy's export setting, so no
// uncompressed picture is negotiated, and each coded picture goes unchanged to
// the exporter's encode output handler.
//
// The negotiation slots that a splicing export never calls report the
// assertion "FALSE" (and then answer as if agreed).

#include <cstdint>
#include <ostream>

#include "core/Assert.h"
#include "core/FourCC.h"
#include "engine/Attributes.h"
#include "engine/NVSVideoSample.h"
#include "engine/VideoExportStrategyIntf.h"
#include "win/WinTypes.h"

#include "ImportExport/QelExport.h"

// The coded picture that a sample of the splicer path carries in stream 1.
struct LongGopPicture {
    const uint8_t* data;
    int32_t size;
};
// Asserts "cmpFrmt" when the sample carries no compressed picture, and then
// raises "CORE_UNABLE_TO_DO" rather than hand on nothing.
QEL_EXPORT LongGopPicture LongGopPictureOf(NVS::AVideoSample* sample, const char* className);
// The engine's progress bar with the translated text.
QEL_EXPORT void ShowLongGopProgress(const char* text, int32_t done, int32_t total);
// Raises "CORE_UNABLE_TO_DO": a picture with no handler to take it.
[[noreturn]] QEL_EXPORT void RefuseWithoutOutputHandler(const char* className);

template <class Setting, class Handler>
class LongGopExportStrategy : public VideoExportStrategyIntf {
public:
    void SetExportConsumer(GenVideoExpConsumer*) override {}
    bool GetInputCodecSpec(int32_t* spec) override {
        if (spec) *spec = 0;
        return false;
    }
    void PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t&) override {}
    void EarlyPreLoad(PlayThing*, APlayer*) override {}
    void PostOp() override {}
    bool CheckPixelFormat(PlayThing*) override {
        FTL_ASSERT(FALSE);
        return true;
    }
    bool CheckComponentFormat(PlayThing*) override {
        FTL_ASSERT(FALSE);
        return true;
    }
    bool CheckPageSize(PlayThing*) override { return false; }
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing*) override {
        FTL_ASSERT(FALSE);
        return {FourCC("UDEF"), -1, false};
    }
    // As in the strategy base: a missing setting is asserted and answers 0.
    unsigned char FrameIsFieldOneTopped() override {
        FTL_ASSERT(m_pExportSetting != NULL);
        return m_pExportSetting != nullptr && m_pExportSetting->GetFieldOrder() == 1 ? 1 : 0;
    }
    int16_t GetDestWidth() override {
        FTL_ASSERT(m_pExportSetting != NULL);
        return m_pExportSetting != nullptr ? m_pExportSetting->GetDestWidth() : 0;
    }
    int16_t GetDestHeight() override {
        FTL_ASSERT(m_pExportSetting != NULL);
        return m_pExportSetting != nullptr ? m_pExportSetting->GetDestHeight() : 0;
    }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    using VideoExportStrategyIntf::ProcessSample;
    bool ShouldContinueToProcessSample(int32_t pending) override { return pending < 1; }
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    void DumpDottyLabel(std::ostream&) override {}

protected:
    // The setting and the handler are not owned; the handler must be given.
    LongGopExportStrategy(Setting* setting, Handler* outputStream, bool showProgress)
        : m_pExportSetting(setting), m_outputStream(outputStream), m_showProgress(showProgress) {
        FTL_ASSERT(m_outputStream);
    }

    // The handler of the pictures; past the constructor's assertion a missing
    // one refuses every picture rather than drop it.
    Handler& OutputStream(const char* className) const {
        if (m_outputStream == nullptr) RefuseWithoutOutputHandler(className);
        return *m_outputStream;
    }
    // Hands the setting to the splicer; without one (asserted) there is none.
    bool SpliceWithSetting(SplicerSetting** setting) const {
        FTL_ASSERT(m_pExportSetting != NULL);
        if (setting) *setting = m_pExportSetting;
        return m_pExportSetting != nullptr;
    }

    Setting* m_pExportSetting;
    Handler* m_outputStream;
    bool m_showProgress;
};

#pragma once

// The video strategies of the XDCAM export. D-10 and DV ask the engine for
// its own compressed frames (quick export) and write each with its sound; HD
// lets the engine encode long-GOP MPEG-2 with the export's MPEG setting, and
// the encode output handler writes each picture. Every strategy holds a frame
// back until the Mux has its audio (and, with ANC, its ANC element).

#include <cstdint>
#include <string>

#include "engine/MPEGExportSetting.h"
#include "engine/VideoExportStrategyIntf.h"

#include "ImportExport/MpegExport/MPEGExportStrategy.h"

class Mux;
class IExportProgress;

// The VCID the engine is asked for: IMX 50 160, IMX 40 161, IMX 30 162; DV
// 141 at 25 frames a second, else 140. Raises "XDCAM: Invalid compression
// type." for any other format.
uint32_t GetXdcamInputVCID(uint32_t xdcamFormat, double editRate);

// "Exporting to " and the file name of the path (after its last "\" or "/").
std::string XdcamProgressText(const std::u16string& path);

class XDCAMExportStrategy : public VideoExportStrategyIntf {
public:
    // Also sets the Mux's total frame count.
    XDCAMExportStrategy(uint32_t xdcamFormat, Mux* mux, int32_t frameCount,
                        const char16_t* path);

    uint32_t GetInputVCID() const;

    void SetExportConsumer(GenVideoExpConsumer*) override {}
    bool ShouldDoQuickExport() override { return true; }
    bool IsXDCAMHDAncData() override { return false; }
    bool GetInputCodecSpec(int32_t* spec) override;
    void PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t&) override {}
    void EarlyPreLoad(PlayThing*, APlayer*) override {}
    void PostOp() override {}
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    bool CheckPixelFormat(PlayThing*) override { return true; }
    bool CheckComponentFormat(PlayThing*) override { return true; }
    bool CheckPageSize(PlayThing* thing) override;
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing* thing) override;
    unsigned char FrameIsFieldOneTopped() override { return 0; }
    int16_t GetDestWidth() override { return 0; }
    int16_t GetDestHeight() override { return 0; }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    using VideoExportStrategyIntf::ProcessSample;
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t position, int32_t total, NVS::AVideoSample* sample) override;
    bool ShouldContinueToProcessSample(int32_t pending) override;
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool ForceEncode() override;

    // Progress reported here instead of the progress bar (none by default).
    void SetProgress(IExportProgress* progress) { mp_progress = progress; }

private:
    Mux* mp_mux;
    int32_t m_frame = 0;
    uint32_t m_xdcamFormat;
    std::u16string m_path;
    IExportProgress* mp_progress = nullptr;
};

class XDCAMHDExportStrategy : public MPEGExportStrategy {
public:
    // Also sets the Mux's total frame count.
    XDCAMHDExportStrategy(Mux* mux, MPEGExportSetting* setting, MPEGEncodeOutputHandler* handler,
                          int32_t frameCount, const char16_t* path, bool showProgress);

    void SetExportConsumer(GenVideoExpConsumer*) override {}
    bool ShouldDoQuickExport() override { return false; }
    bool CheckPageSize(PlayThing*) override { return false; }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    using MPEGExportStrategy::ProcessSample;
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t position, int32_t total, NVS::AVideoSample* sample) override;
    bool ShouldContinueToProcessSample(int32_t pending) override;
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool ForceEncode() override;

protected:
    Mux* mp_mux;
    int32_t m_frame = 0;
    std::u16string m_path;
    bool m_showXdcamProgress;
};

class XDCAMHDWithANCExportStrategy : public XDCAMHDExportStrategy {
public:
    using XDCAMHDExportStrategy::XDCAMHDExportStrategy;

    bool IsXDCAMHDAncData() override { return true; }
    bool ShouldContinueToProcessSample(int32_t pending) override;
    // The frame's audio and its ANC element are both there.
    bool HasDataForFrame(int32_t frame) override;
};

#pragma once

// The AVI export's video strategy: every project frame becomes as many AVI
// frames as the AVI rate asks (once, repeated or dropped), each written
// through the bound locator's video stream.

#include <cstdint>

#include "engine/IExportSetting.h"

#include "ImportExport/AVIExport/AVIFileLocator.h"
#include "ImportExport/common/VideoExportStrategy.h"

inline constexpr const char* kAVIErrOpenStream = "Couldn't open stream to AVI File";
inline constexpr const char* kAVIErrProjectRate =
    "The project's frame rate is below 0.01 frames per second: it cannot be exported as AVI.";

class AVIVideoExpConsumerStrategy : public VideoExportStrategy {
public:
    AVIVideoExpConsumerStrategy(AAVIVideoLocator* locator, IExportSetting* setting);
    ~AVIVideoExpConsumerStrategy() override;

    bool ShouldDoQuickExport() override { return m_sourceCompression; }
    bool IsXDCAMHDAncData() override { return false; }
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    void EarlyPreLoad(PlayThing*, APlayer*) override {}
    void PostOp() override {}
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    QEL::AttrComponentFormat GetComponentFormat() override { return 1; }
    bool CheckPageSize(PlayThing*) override { return false; }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    using VideoExportStrategy::ProcessSample;
    void ProcessSample(char* data, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample) override;
    bool ShouldContinueToProcessSample(int32_t) override { return true; }
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool UpdateConsumerVideoVitals(videoVitals_t&, NVS::AVideoSample*) override { return false; }
    void DumpDottyLabel(std::ostream&) override {}

    // The project's target edit rate, frames per second.
    static double GetTargetEditRate();
    AVIVideoStream* GetStream() const { return mp_stream; }

private:
    void Bind(AAVIVideoLocator* locator);
    // In hundredths of an AVI frame: where the project frame is due.
    uint32_t DuePosition(int32_t projectFrame, uint64_t projectRate) const;
    void Process(char* data, int32_t current, int32_t total, NVS::AVideoSample* sample);

    AAVIVideoLocator* mp_locator = nullptr;
    bool m_sourceCompression = false;
    uint32_t m_aviRate = 0;          // hundredths of a frame per second
    uint32_t m_nextAviPosition = 0;  // hundredths of an AVI frame
    uint32_t m_aviStep = 100;
    AVIVideoStream* mp_stream = nullptr;  // owned
    int32_t m_projectFrameCount = 0;
};

// A new strategy bound to the locator's stream, owned by the caller.
AVIVideoExpConsumerStrategy* NewAVIVideoExpConsumerStrategy(AAVIVideoLocator* locator,
                                                            IExportSetting* setting);

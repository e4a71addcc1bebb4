/*
 * Adapters between the play's callbacks and one shared synchronizer. The play pushes media in
 * through ProcessSample, WriteAudioData and ProcessANCData, and asks the ShouldContinue methods
 * whether it may run on. The synchronizer's write calls take a track index but no position, so it
 * counts what arrives, and each kind must come in play order, without gaps or repeats. The three
 * classes don't refer to each other; pacing between pictures, audio and data goes through the
 * synchronizer's counts.
 */
#pragma once

// The media-access framework's ends of a track-group export's play: the video
// strategy, the audio exporter and the ANC strategy, each handing what it
// receives to the export's synchronizer.

#include <cstdint>
#include <vector>

#include "engine/ANCExportStrategy.h"
#include "engine/GenAudioExporter.h"
#include "engine/PlayerUncompressedVideoParameters.h"
#include "engine/VideoExportStrategyIntf.h"

// Only pointers to it are used here, so the declaration is enough.
class IXAExportSynchronizer;

// Pictures of the vitals' compression (uncompressed: of the given
// parameters) for one writer track.
class IXAVideoExportStrategy : public VideoExportStrategyIntf {
public:
    IXAVideoExportStrategy(const videoVitals_t& vitals,
                           const PlayerUncompressedVideoParameters& uncompressedParameters,
                           IXAExportSynchronizer* synchronizer, int32_t trackIndex,
                           bool forceEncode, bool flag);

    void SetAllowNonstandardAvcSplicing(bool allow);
    bool GetAllowNonstandardAvcSplicing() const { return m_allowNonstandardAvcSplicing; }

    // Until this is called the consumer is null; the strategy keeps the bare pointer.
    void SetExportConsumer(GenVideoExpConsumer* consumer) override { mp_consumer = consumer; }
    bool ShouldDoQuickExport() override { return false; }
    bool IsXDCAMHDAncData() override { return false; }
    bool GetInputCodecSpec(int32_t* spec) override;
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    void EarlyPreLoad(PlayThing*, APlayer*) override {}
    void PostOp() override {}
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    bool CheckPixelFormat(PlayThing* thing) override;
    bool CheckComponentFormat(PlayThing* thing) override;
    QEL::AttrComponentFormat GetComponentFormat() override;
    bool CheckPageSize(PlayThing*) override { return false; }
    QEL::AttrFrameLayout GetRequiredFrameLayout(PlayThing* thing) override;
    unsigned char FrameIsFieldOneTopped() override { return 1; }
    int16_t GetDestWidth() override { return m_vitals.width; }
    // The field height as the vitals hold it; nothing here doubles it to a frame height.
    int16_t GetDestHeight() override { return m_vitals.fieldHeight; }
    // The requested count goes back unchanged, so the strategy never shortens or extends a read.
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    void ProcessSample(char* buffer, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample) override;
    // Lets the play go on only with nothing pending: 0 gives true, 1 or more gives false.
    bool ShouldContinueToProcessSample(int32_t pending) override { return pending < 1; }
    bool HasDataForFrame(int32_t) override { return true; }
    bool UseQuickTimeMemoryFunction() override { return false; }
    bool ForceEncode() override { return m_forceEncode; }

private:
    videoVitals_t m_vitals;
    PlayerUncompressedVideoParameters m_parameters;
    // Destroying the strategy does not release this, so the synchronizer must outlive its last use
    // here.
    IXAExportSynchronizer* mp_synchronizer;
    int32_t m_trackIndex;
    bool m_forceEncode;
    bool m_allowNonstandardAvcSplicing = false;
    GenVideoExpConsumer* mp_consumer = nullptr;
    VideoInfo_t m_info;
};

// Channel c of the mix-down goes to the writer's audio track firstTrack + c.
class IXAAudioExporter : public GenAudioExporter {
public:
    // With a first track of 2 and four tracks, channels 0 to 3 go to writer tracks 2 to 5, so the
    // audio tracks must be consecutive.
    IXAAudioExporter(IXAExportSynchronizer* synchronizer, int32_t firstTrackIndex,
                     int32_t numTracks, const std::vector<int32_t>& trackIndices,
                     int32_t bytesPerSample);

    void SetOutputDetails(const audioVitals_t& vitals) override { m_vitals = vitals; }
    // The synchronizer's WriteAudio has no parameter for firstSample; a block delivered out of
    // order would land at the wrong place in its track.
    void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                        char* data, int32_t byteCount) override;
    int32_t MaxFifoSizeInSamplesToSet() override;
    void AudioDataDone() override;
    bool ShouldContinueProcessingSample() override;

private:
    IXAExportSynchronizer* mp_synchronizer;
    int32_t m_firstTrack;
    int32_t m_numTracks;
    // Must agree with the sample size the synchronizer was built with, since WriteAudio passes a
    // byte count and no sample size.
    int32_t m_bytesPerSample;
    audioVitals_t m_vitals;
};

// The 436M element of each edit unit for the writer's data track.
class IXAAncExportStrategy : public ANCExportStrategy {
public:
    IXAAncExportStrategy(ExactEditRate_t editRate, IXAExportSynchronizer* synchronizer,
                         int32_t trackIndex);

    // Derived from the exact rate on each call, so the two forms can't drift apart.
    EditRate_t GetEditRate() override { return EditRateFromExactEditRate(m_rate); }
    // Both counts are references, so the call can change the caller's values as well as answer.
    bool ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) override;
    void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) override;
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool) override { return 1; }

private:
    ExactEditRate_t m_rate;
    IXAExportSynchronizer* mp_synchronizer;
    int32_t m_trackIndex;
};

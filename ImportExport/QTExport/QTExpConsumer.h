#pragma once

// The video strategy of the QuickTime movie export, in one of two modes fixed
// at initialisation:
//
// - same-as-source: every compressed sample the engine delivers is added as
//   it is to the movie's video media (IQTExportManager::AddMediaSample), with
//   a new image description whenever the compression changes;
// - rendered: every frame is converted to 32-bit pixels in the export state's
//   buffer of the strategy's track, from which the wrapper pulls it through
//   the data callback; the next frame comes only once that buffer is empty.
//
// QTTrackHack is the engine object that stands for one rendered video track
// in the export state.

#include <cstdint>
#include <vector>

#include "engine/AObject.h"
#include "engine/ProjectGlobals.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTExportState.h"
#include "qtwrapper/QTWrapper.h"

#include "ImportExport/common/VideoExportStrategy.h"

class AMediaDesc;

class QTTrackHack : public AObject {
public:
    int32_t GetTrackID() const { return m_trackID; }
    void SetTrackID(int32_t trackID) { m_trackID = trackID; }
    QTExportState* GetOwner() const { return mp_owner; }

private:
    friend QTTrackHack* NewQTTrackHack(QTExportState* state);
    explicit QTTrackHack(QTExportState* owner) : mp_owner(owner) {}
    ~QTTrackHack() override;

    int32_t m_trackID = -1;
    QTExportState* mp_owner = nullptr;
};

// A hack listed (and owned) by the state; null for a null state or one that
// lists kQTMaxTracks hacks already.
QTTrackHack* NewQTTrackHack(QTExportState* state);

class QTVideoExpConsumerStrategy : public VideoExportStrategy {
public:
    QTVideoExpConsumerStrategy(IExportSetting* setting);
    ~QTVideoExpConsumerStrategy() override;

    void Init(QTExportState& state, uint32_t codecFourChar, uint32_t rate16_16,
              const videoVitals_t& vitals, videoFormat_t videoFormat, AMediaDesc* mediaDesc);

    // Takes the caller's reference over (the caller's pointer is left empty).
    void SetQTExportManager(NUXPtr<QTWrapper::IQTExportManager>& manager);

    // The export consumer's frame counter, and that minus 1.
    int32_t GetFrameCount() const;
    int32_t GetLastFrameIndex() const;

    bool IsSameAsSource() const { return m_sameAsSource; }
    uint32_t GetCodecFourChar() const { return m_codecFourChar; }
    int32_t GetTrackID() const { return m_trackID; }

    bool ShouldDoQuickExport() override;
    bool IsXDCAMHDAncData() override { return false; }
    void PreLoad(APlayer* player, const videoVitals_t& vitals, const VideoInfo_t& info) override;
    bool CheckCompressionType(PlayThing* thing, uint32_t compression, bool* flag) override;
    bool CheckPixelFormat(PlayThing* thing) override;
    bool CheckComponentFormat(PlayThing* thing) override;
    QEL::AttrComponentFormat GetComponentFormat() override;
    bool CheckPageSize(PlayThing* thing) override;
    using VideoExportStrategy::ProcessSample;
    void ProcessSample(char* data, const videoVitals_t& vitals, const VideoInfo_t& info,
                       int32_t current, int32_t total, NVS::AVideoSample* sample) override;
    bool ShouldContinueToProcessSample(int32_t pending) override;
    bool UseQuickTimeMemoryFunction() override;
    bool UpdateConsumerVideoVitals(videoVitals_t& vitals, NVS::AVideoSample* sample) override;
    int32_t GetPreferredBitDepth() override;
    bool Is10BitPreferred() override;

private:
    void ChooseComponentFormat();
    void SetUp(const videoVitals_t& vitals, const VideoInfo_t& info);
    void ProcessRendered(char* data, const videoVitals_t& vitals, const VideoInfo_t& info);
    void ProcessSameAsSource(const videoVitals_t& vitals, NVS::AVideoSample* sample);
    void WarnPlayOnlyMedia(uint32_t compressionId);
    void DescribeImage(const videoVitals_t& vitals);
    bool Is4x3(uint32_t compressionId) const;
    QTWrapper::IQTExportManager& Manager() const;

    QelTargetFormat m_targetFormat;
    bool m_firstPreLoadPending = true;
    uint32_t m_lastCompression = 0;
    bool m_sameAsSource = false;
    std::vector<char> m_frameBuffer;
    bool m_convertLevels = false;
    int32_t m_stallCounter = 0;
    int32_t m_lastAudioCount = 0;
    int32_t m_unchangedCount = 0;
    uint32_t m_rate = 0;
    uint32_t m_sampleSize = 0;
    uint32_t m_codecFourChar = 0;
    NUXPtr<QTWrapper::IQTExportManager> m_manager;
    int32_t m_trackID = -1;
    QEL::AttrComponentFormat m_componentFormat = 1;
    QTExportState* mp_state = nullptr;
    AMediaDesc* mp_mediaDesc = nullptr;
    bool m_componentFormatChosen = false;
};

// A strategy made with the state's export setting and initialised; the driver
// passes the codec quality, the destination rectangle, the video track label
// and a flag, none of which the strategy keeps.
QTVideoExpConsumerStrategy* NewQTVideoExpConsumerStrategy(QTExportState& state,
                                                          uint32_t codecFourChar,
                                                          uint32_t rate16_16,
                                                          const videoVitals_t& vitals,
                                                          videoFormat_t videoFormat,
                                                          AMediaDesc* mediaDesc);

// Whether the play-only media warning is shown at the next such sample
// (process-wide; set again when a strategy ends).
bool QTPlayOnlyMediaWarningArmed();

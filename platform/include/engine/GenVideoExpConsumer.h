#pragma once

// The engine's video export consumer: negotiates the picture with its strategy
// and hands it the frames of the play's range of one video track, one per
// step, in order (see VideoExportStrategyIntf for the calls). A progress
// object, when given, is told each frame and asked before each frame whether
// the user cancelled: a cancel raises "BASE_USER_ABORT".

#include <cstdint>
#include <memory>

#include "engine/AConsumer.h"
#include "engine/IExportProgress.h"
#include "engine/TrackLabel.h"
#include "engine/VideoExportStrategyIntf.h"
#include "engine/VideoVitals.h"

class GenVideoExpConsumer : public AConsumer {
public:
    // The strategy and the progress object are not owned. The two flags are
    // recorded (the engine's pass-through and draft options).
    static GenVideoExpConsumer* New(_TrackLabel_t label, const videoVitals_t& vitals,
                                    VideoExportStrategyIntf* strategy, bool flag1, bool flag2,
                                    IExportProgress* progress);

    struct Rational {
        int32_t num;
        int32_t den;
        int32_t GetNum() const { return num; }
        int32_t GetDen() const { return den; }
    };
    // The rate of the play's track group (0/0 before a play).
    Rational GetFrameRate() const;

    _TrackLabel_t GetTrackLabel() const { return m_label; }
    const videoVitals_t& GetVideoVitals() const { return m_vitals; }
    VideoExportStrategyIntf* GetStrategy() const { return mp_strategy; }
    int32_t FramesDelivered() const { return m_next; }

private:
    GenVideoExpConsumer(_TrackLabel_t label, const videoVitals_t& vitals,
                        VideoExportStrategyIntf* strategy, IExportProgress* progress);
    ~GenVideoExpConsumer() override;

    void BeginPlay(APlaySession& play) override;
    bool StepPlay(APlaySession& play) override;
    bool PlayDone() const override { return m_done; }
    void EndPlay(APlaySession& play) override;
    void RecuePlay(APlaySession& play, int32_t frame) override;
    void Negotiate(APlaySession& play);
    void OpenStream(APlaySession& play, uint32_t compressionId, const SplicerSetting* splicer);
    bool NextSample(APlaySession& play, NVS::AVideoSample& sample);

    struct Impl;
    std::unique_ptr<Impl> mp_impl;
    _TrackLabel_t m_label;
    videoVitals_t m_vitals;
    VideoExportStrategyIntf* mp_strategy;
    IExportProgress* mp_progress;
    Rational m_rate{0, 0};
    int32_t m_next = 0;
    bool m_done = false;
};

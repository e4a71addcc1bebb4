#pragma once

// The engine's audio-master consumer, added to a play whose track list holds
// audio master tracks (kind 7). It takes part in the play and delivers nothing
// to the module.

#include "engine/AConsumer.h"
#include "engine/TrackLabel.h"

class SoundMasterConsumer : public AConsumer {
public:
    static SoundMasterConsumer* New(ATrackLabelList* tracks, double sampleRate, bool directOut);

    double GetSampleRate() const { return m_rate; }
    bool IsDirectOut() const { return m_directOut; }

private:
    SoundMasterConsumer(double rate, bool directOut) : m_rate(rate), m_directOut(directOut) {}
    ~SoundMasterConsumer() override = default;

    void BeginPlay(APlaySession&) override { m_done = false; }
    bool StepPlay(APlaySession&) override { return m_done = true; }
    bool PlayDone() const override { return m_done; }

    double m_rate;
    bool m_directOut;
    bool m_done = false;
};

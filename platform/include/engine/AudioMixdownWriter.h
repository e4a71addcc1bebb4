#pragma once

// The engine's audio mix writers: consumers that mix the audio tracks of a
// track group down to the channels of a mix-down format (mono 1, stereo 2,
// 5.1 6, 7.1 8, direct out one per track; audio track i of the mix goes to
// channel i modulo the channel count, summed with saturation) and hand the PCM
// on, one chunk per step, channel by channel. The generic writer feeds a
// GenAudioExporter; the desktop exports' writers (QuickTime, Windows Media, AVI,
// mix-down files) derive from AudioExportMixWriter in the same way.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/AConsumer.h"
#include "engine/ATrackGroup.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/GenAudioExporter.h"
#include "engine/TrackLabel.h"
#include "engine/VideoVitals.h"

using AudioExportFileType = int32_t;
constexpr AudioExportFileType kAudioExportFileGeneric = 6;  // hand the PCM to an exporter

class AudioExportMixWriter : public AConsumer {
public:
    // Samples of the whole play and samples handed on so far (per channel).
    void GetProgress(int64_t* total, int64_t* current) const;
    int32_t GetChannelCount() const { return m_vitals.numChannels; }
    int32_t GetSampleRate() const { return m_vitals.sampleRate; }

protected:
    // tracks: the audio tracks to mix (copied; null: the group's audio tracks,
    // only its enabled ones with enabledTracksOnly, and without its disabled
    // ones unless keepDisabledAudio). The writer plays [start, stop) of the
    // group as far as the play's range covers it.
    AudioExportMixWriter(ATrackGroup* trackGroup, int32_t start, int32_t stop,
                         const ATrackLabelList* tracks, int32_t sampleRate, int32_t bytesPerSample,
                         const AudioMixdownFormat_t& format, bool enabledTracksOnly,
                         bool keepDisabledAudio);
    ~AudioExportMixWriter() override;

    // The sink, called in this order: BeginOutput once, ReadyForChunk before
    // each chunk (false: not this step), WriteChannel per channel of a chunk,
    // EndOutput once after the last chunk.
    virtual void BeginOutput(const audioVitals_t& vitals) = 0;
    virtual int32_t ChunkSamples() = 0;
    virtual bool ReadyForChunk() = 0;
    virtual void WriteChannel(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                              char* data, int32_t byteCount) = 0;
    virtual void EndOutput() = 0;

    void BeginPlay(APlaySession& play) override;

private:
    bool StepPlay(APlaySession& play) override;
    bool PlayDone() const override { return m_done; }

    struct Impl;
    std::unique_ptr<Impl> mp_impl;
    audioVitals_t m_vitals;
    int64_t m_total = 0;
    int64_t m_written = 0;
    bool m_done = false;
};

// The generic mix writer over a GenAudioExporter (not owned). fileType is 6;
// mixFlag, useMarks and inplaceEdit are recorded; the writer is the caller's.
AudioExportMixWriter* CreateGenAudioMixdownExportWriter(
    ATrackGroup* trackGroup, AudioExportFileType fileType, int32_t start, int32_t stop,
    uint8_t mixFlag, ATrackLabelList* tracks, int32_t sampleRate, int32_t bytesPerSample,
    GenAudioExporter* exporter, AudioMixdownFormat_t format, bool enabledTracksOnly,
    bool keepDisabledAudio, uint8_t useMarks);

// The engine's check of the master fader against a mix-down: it may raise (a
// mix the master fader cannot give); its answer is true otherwise. stopIfs is
// the caller's set of stop-if keys (null: interactive).
bool CheckAudioExportMixFormatMasterFader(ATrackGroup* trackGroup, ATrackLabelList* tracks,
                                          AudioMixdownFormat_t format,
                                          std::set<std::string>* stopIfs);

class AudioMixDownControler {
public:
    // Clears the mixer's FIFO cache; exports call it before making a mix writer
    // and after the play.
    static void ClearFIFOcache();
};

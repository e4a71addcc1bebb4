#pragma once

// The media-access framework's synchronizer: it takes what the export's
// strategies receive from the play (pictures, per-channel audio, ANC
// elements) and hands it to the writer's sample consumer in edit units: each
// picture with the audio that belongs to it, every track in its own count
// from 0 across all the ranges of the export. Audio that runs ahead of the
// pictures waits; what is left at the end of the export goes with Flush.
// In in-place edit the positions are the file's instead: a range's first edit
// unit (and its first audio sample) lands where the range starts in the file.
//
// It reports progress (edit units done of the total) and asks the progress
// object for a cancel at every edit unit: a cancel raises "BASE_USER_ABORT".
// A failed hand-over raises the logic error "NUX call failed: " with the
// consumer's call.

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/IExportProgress.h"
#include "ixa/IXASampleConsumer.h"

class APlayContext;
class IXAExportTrackInfo;

class IXAExportSynchronizer {
public:
    IXAExportSynchronizer(IXA::ISampleConsumer* consumer, IXAExportTrackInfo* trackInfo,
                          const std::vector<int32_t>& trackIndices, int32_t totalLength,
                          EditRate_t editRate, double audioSamplesPerEditUnit,
                          int32_t bytesPerSample, IExportProgress* progress, bool overrideFlag);
    IXAExportSynchronizer(const IXAExportSynchronizer&) = delete;
    IXAExportSynchronizer& operator=(const IXAExportSynchronizer&) = delete;

    // One picture of the video track.
    void WriteVideo(const IXA::SampleFormat& format, const void* data, uint32_t size);
    // Samples of one audio track (bytesPerSample each), in play order.
    void WriteAudio(int32_t trackIndex, int32_t sampleRate, const void* data, uint32_t size);
    // One edit unit of the data track.
    void WriteData(const IXA::SampleFormat& format, const void* data, uint32_t size);
    // The audio exporter has handed over all the audio of the range.
    void AudioDone();
    // Whether the audio may run on: it is not too far ahead of the pictures.
    bool AudioMayContinue() const;

    // In-place edit: the play that replaces a range of the file and where the
    // range starts in the file.
    void SetPlayContext(APlayContext* play, int64_t startOffsetMicroseconds);
    // The end of a range: everything the range's play delivered is handed on
    // as far as its edit units reach.
    void WaitForExporterToComplete();
    // The end of the export: hands on what is left.
    void Flush();

    double GetAudioSamplesPerEditUnit() const { return m_samplesPerUnit; }
    int64_t GetEditUnitsDone() const { return m_units; }
    bool IsFlushed() const { return m_flushed; }

private:
    struct AudioTrack {
        int32_t sampleRate = 0;
        int64_t handed = 0;  // samples handed to the consumer
        int64_t shift = 0;   // from the count handed to the position in the file
        std::deque<uint8_t> pending;
    };
    // Hands on the audio of every track up to the first `units` edit units.
    void ReleaseAudio(int64_t units, bool all);
    void EditUnitDone();
    int64_t AudioTarget(int64_t units) const;
    // Pictures or data pace the audio.
    bool Paced() const;
    void Hand(int32_t trackIndex, const IXA::SampleFormat& format, int64_t position, uint32_t count,
              const void* data, uint32_t size);

    IXA::ISampleConsumer* mp_consumer;
    IXAExportTrackInfo* mp_trackInfo;
    int32_t m_totalLength;
    EditRate_t m_editRate;
    double m_samplesPerUnit;
    int32_t m_bytesPerSample;
    IExportProgress* mp_progress;
    bool m_overrideFlag;
    APlayContext* mp_play = nullptr;
    int64_t m_startOffsetMicroseconds = 0;
    int64_t m_units = 0;       // edit units done (pictures, else data, else audio)
    int64_t m_videoCount = 0;  // pictures handed on
    int64_t m_dataCount = 0;   // data edit units handed on
    // In-place edit: from the counts to the positions in the file.
    int64_t m_videoShift = 0;
    int64_t m_dataShift = 0;
    int64_t m_newAudioShift = 0;  // of a track that has not had audio yet
    std::map<int32_t, AudioTrack> m_audio;
    bool m_flushed = false;
};

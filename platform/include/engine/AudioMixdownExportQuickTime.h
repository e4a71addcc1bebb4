#pragma once

// The engine's QuickTime audio mix writer. It mixes the group's audio down as
// every mix writer does (engine/AudioMixdownWriter.h) and hands the PCM
// (16-bit and 24-bit little-endian, interleaved) to the movie of its export
// state:
//
// - while the state's audioPassActive is set (a same-as-source export, or the
//   audio pass of a rendered one), each chunk is added to the sound tracks of
//   audioTrackIDs with IQTExportManager::AddMediaSample: with directOut one
//   mono track per channel, else one track of all channels;
// - otherwise (a rendered export) each chunk goes into the state's buffer of
//   the first sound track (audioTrackIDs[0]), one chunk at a time: the next is
//   made once the data callback has emptied it.
//
// In a rendered export its play begins by adding the sound data source of the
// export from procedures (IQTExportManager::AddDataSource, at the writer's
// sample rate, with the state's export type) as the state's first sound track.
//
// It sets the state's audioTrackCount (the sound tracks the movie writers
// make: the channel count with directOut, else 1) and advances its audio
// progress counter by one per chunk handed on.

#include <cstdint>
#include <vector>

#include "engine/AudioMixdownWriter.h"
#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

class AFileLocator;
class QTExportState;

class AudioMixdownExportQuickTime : public AudioExportMixWriter {
public:
    // sequenceMonitor, destination, fileType, useMarks and volumeGroup are
    // recorded only; tracks as for every mix writer. state is not owned and
    // must outlive the writer; the manager is referenced.
    AudioMixdownExportQuickTime(void* sequenceMonitor, ATrackGroup* trackGroup,
                                AFileLocator* destination, int32_t fileType, int32_t start,
                                int32_t stop, const ATrackLabelList* tracks, int32_t sampleRate,
                                int32_t bytesPerSample, QTExportState* state,
                                const AudioMixdownFormat_t& format, bool enabledTracksOnly,
                                bool keepDisabledAudio, bool useMarks,
                                const NUXPtr<QTWrapper::IQTExportManager>& manager,
                                bool directOut, void* volumeGroup);
    ~AudioMixdownExportQuickTime() override;

    bool IsDirectOut() const { return m_directOut; }

private:
    void BeginPlay(APlaySession& play) override;
    void BeginOutput(const audioVitals_t& vitals) override;
    int32_t ChunkSamples() override { return 0; }
    bool ReadyForChunk() override;
    void WriteChannel(const audioVitals_t& vitals, int32_t firstSample, int32_t channel, char* data,
                      int32_t byteCount) override;
    void EndOutput() override {}

    void AddToMovie(const audioVitals_t& vitals, int32_t samples);
    void FillBuffer(const audioVitals_t& vitals, int32_t samples);

    QTExportState* mp_state;
    NUXPtr<QTWrapper::IQTExportManager> m_manager;
    bool m_directOut;
    int32_t m_bytesPerSample;
    bool m_toMovie = false;
    std::vector<char> m_channels;  // the chunk, channel after channel
    std::vector<char> m_interleaved;
    int32_t m_channelBytes = 0;  // bytes of one channel of the chunk
};

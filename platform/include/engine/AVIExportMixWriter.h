#pragma once

// The AVI export's audio mix writer: mixes the play's audio tracks down to one
// or two channels and hands each chunk, interleaved, to the AVI export's
// audio locator.

#include <cstdint>

#include "engine/AudioMixdownWriter.h"
#include "engine/TrackLabel.h"
#include "engine/VideoVitals.h"

// What the mix writer writes into: told the format of the samples first,
// then given every chunk as `frames` sample frames (each channel of one
// instant, channel 0 first).
class AVIAudioTarget {
public:
    virtual void SetSourceFormat(const audioVitals_t& source) = 0;
    virtual void WriteSamples(const void* data, int32_t frames) = 0;

protected:
    ~AVIAudioTarget() = default;
};

class AVIExportMixWriter : public AudioExportMixWriter {
public:
    // tracks: the audio tracks to mix (copied); channels 1 or 2; the samples
    // have format's bytes per sample at sampleRate. The target is not owned.
    // The play's track group and range are mixed. `flag` is recorded.
    AVIExportMixWriter(const ATrackLabelList* tracks, int32_t channels, const audioVitals_t& format,
                       AVIAudioTarget* target, int32_t sampleRate, int32_t flag);

private:
    ~AVIExportMixWriter() override;
    void BeginOutput(const audioVitals_t& vitals) override;
    int32_t ChunkSamples() override { return 0; }
    bool ReadyForChunk() override { return true; }
    void WriteChannel(const audioVitals_t& vitals, int32_t firstSample, int32_t channel, char* data,
                      int32_t byteCount) override;
    void EndOutput() override {}

    AVIAudioTarget* mp_target;
    std::vector<char> m_interleaved;
};

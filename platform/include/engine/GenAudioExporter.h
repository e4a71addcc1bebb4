#pragma once

// The engine's audio exporter interface, fed by an audio mix writer
// (CreateGenAudioMixdownExportWriter): SetOutputDetails once; then, while
// ShouldContinueProcessingSample answers true, one chunk of at most
// MaxFifoSizeInSamplesToSet samples per step, handed over channel by channel
// (planar PCM) with WriteAudioData; AudioDataDone once after the last chunk.

#include <cstdint>

#include "engine/VideoVitals.h"

class GenAudioExporter {
public:
    virtual ~GenAudioExporter() = default;
    virtual void SetOutputDetails(const audioVitals_t& vitals) {}
    // `data` holds byteCount bytes of channel `channel` (0-based), starting at
    // sample `firstSample` of the play.
    virtual void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                                char* data, int32_t byteCount) = 0;
    virtual int32_t MaxFifoSizeInSamplesToSet() = 0;
    virtual void AudioDataDone() = 0;
    virtual bool ShouldContinueProcessingSample() { return true; }
};

#pragma once

// The engine's audio mix writer of the Windows Media export and the sink it
// hands its samples to.

#include <cstdint>

#include "engine/AudioMixdownWriter.h"

// What the Windows Media export's consumers hand their samples to.
class Qel_WMExportInterface {
public:
    // data: size bytes of one sample; inputs: the writer inputs it goes to,
    // ending with kWMInputListEnd; time: 100 ns from the start of the play.
    virtual void WriteSample(const char* data, uint32_t size, const int32_t* inputs, uint64_t time,
                             bool isVideo) = 0;

protected:
    ~Qel_WMExportInterface() = default;
};

constexpr int32_t kWMInputListEnd = 9999999;

// The mix writer hands the mixed PCM (interleaved, little-endian, bytes per
// sample as given) to the sink in buffers of kWMAudioBufferSamples samples
// (the last one shorter), each timed by its first sample. The input list is
// copied. fileType, mixFlag and offsetsFlag are recorded; monitor is not used.
// Null for a null track group or sink.
constexpr int32_t kWMAudioBufferSamples = 2048;
AudioExportMixWriter* AudioMixdownExportWindowsMedia(
    void* monitor, ATrackGroup* trackGroup, int32_t fileType, int32_t start, int32_t stop,
    uint8_t mixFlag, int32_t sampleRate, int32_t bytesPerSample, const int32_t* inputs,
    Qel_WMExportInterface* sink, const AudioMixdownFormat_t& format, bool enabledTracksOnly,
    bool keepDisabledAudio, uint8_t offsetsFlag);

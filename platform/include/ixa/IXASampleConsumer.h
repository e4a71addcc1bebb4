#pragma once

// IXA::ISampleConsumer: where a media writer receives the samples of one
// track group. The engine's media-access framework sets a track up, hands it
// its samples in order and cleans it up; tracks are addressed by the writer's
// track indices (the output master mob's track numbering).

#include <cstdint>

#include "nux/INUXUnknown.h"

namespace IXA {

inline constexpr _nuxUID IID_ISampleConsumer =
    NUXUIDFromString("6C1D2E74-93B8-4F0A-8E55-2D7A41C9B017");

enum SampleKind : uint32_t {
    kSampleKindVideo = 1,
    kSampleKindAudio = 2,
    kSampleKindData = 3,
};

// What the bytes of one hand-over are.
struct SampleFormat {
    uint32_t kind = kSampleKindVideo;
    // Video: the engine compression id (0: uncompressed pictures of
    // pixelFormat, a four-character code) and the picture's raster.
    uint32_t compressionId = 0;
    uint32_t pixelFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerComponent = 8;  // 10: each component in a 16-bit little-endian word
    // Video and data: edit units per second, as a fraction.
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 1;
    // Audio: one channel of signed little-endian PCM.
    int32_t sampleRate = 0;
    int32_t bytesPerSample = 0;
};

class ISampleConsumer : public INUXUnknown {
public:
    virtual int32_t Setup(int32_t trackIndex, uint32_t flags) = 0;  // 3
    virtual int32_t Cleanup(int32_t trackIndex) = 0;                // 4
    // count samples (pictures, audio samples, data edit units) of the track
    // from position on, in the track's own count from 0.
    virtual int32_t WriteSamples(int32_t trackIndex, const SampleFormat& format, int64_t position,
                                 uint32_t count, const void* data, uint32_t size) = 0;  // 5

protected:
    ~ISampleConsumer() = default;
};

}  // namespace IXA

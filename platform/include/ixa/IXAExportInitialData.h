#pragma once

// The engine's record of what a writeback hands to a writer: the video the
// engine must produce (its vitals) and the audio (sample rate, bit depth, mix,
// how the channels are packed and wrapped). The writeback fills it while it
// prepares a session; the track-group export reads it.

#include <cstdint>

#include "engine/AudioClock.h"
#include "engine/AudioMixdownFormat.h"
#include "engine/ProjectType.h"
#include "engine/VideoVitals.h"

namespace IXA {

class ExportInitialData {
public:
    // How the writer wraps the audio essence: one of its two kinds (0: not said).
    enum WrappingType : int32_t {
        kWrappingNone = 0,
        kWrappingKind1 = 1,
        kWrappingKind2 = 2,
    };

    void SetAudioData(int32_t sampleRate, int32_t bitDepth, asAudioMixMode_t mixMode,
                      AudioMixdownPackageFormat_t packageFormat, WrappingType wrapping);
    // Video of the engine compression id in the video format (the vitals of
    // fillVideoVitals); canonical: the writer takes canonical uncompressed
    // pictures.
    void SetVideoData(videoFormat_t videoFormat, uint32_t compressionId, int32_t sourceFormat,
                      bool canonical);
    // Uncompressed pictures of a raster beyond the fixed video formats.
    void SetVideoData_UncompressedUltraHD(int16_t width, int16_t height, bool canonical);

    const videoVitals_t& GetVideoVitals() const { return m_vitals; }
    int32_t GetSourceFormat() const { return m_sourceFormat; }
    bool IsCanonical() const { return m_canonical; }

    int32_t GetAudioSampleRate() const { return m_sampleRate; }
    // The clock of the sample rate; 48 kHz for a rate the engine has no clock of.
    audioClock_t GetAudioClock() const;
    int32_t GetOutputAudioBitsPerSample() const { return m_bitDepth; }
    asAudioMixMode_t GetAudioMixMode() const { return m_mixMode; }
    AudioMixdownPackageFormat_t GetAudioPackageFormat() const { return m_packageFormat; }
    WrappingType GetAudioWrapping() const { return m_wrapping; }

private:
    videoVitals_t m_vitals;
    int32_t m_sourceFormat = 0;
    bool m_canonical = false;
    int32_t m_sampleRate = 0;
    int32_t m_bitDepth = 0;
    asAudioMixMode_t m_mixMode = kAudioMixMode_None;
    AudioMixdownPackageFormat_t m_packageFormat = kAudioPackage_SingleChannel;
    WrappingType m_wrapping = kWrappingNone;
};

}  // namespace IXA

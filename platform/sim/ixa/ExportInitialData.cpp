/*
 * Holds one export's audio and video settings, where each setter overwrites its own group of
 * fields and the audio clock is worked out from the stored sample rate on request.
 */
#include "engine/SequenceQueries.h"
#include "ixa/IXAExportInitialData.h"

namespace IXA {

void ExportInitialData::SetAudioData(int32_t sampleRate, int32_t bitDepth, asAudioMixMode_t mixMode,
                                     AudioMixdownPackageFormat_t packageFormat,
                                     WrappingType wrapping) {
    m_sampleRate = sampleRate;
    m_bitDepth = bitDepth;
    m_mixMode = mixMode;
    m_packageFormat = packageFormat;
    m_wrapping = wrapping;
}

void ExportInitialData::SetVideoData(videoFormat_t videoFormat, uint32_t compressionId,
                                     int32_t sourceFormat, bool canonical) {
    fillVideoVitals(&m_vitals, compressionId, videoFormat, sourceFormat);
    m_sourceFormat = sourceFormat;
    m_canonical = canonical;
}

// Blank vitals come first, so nothing from an earlier SetVideoData stays in them. With one field
// per frame, the field height is the whole picture height.
void ExportInitialData::SetVideoData_UncompressedUltraHD(int16_t width, int16_t height,
                                                         bool canonical) {
    m_vitals = videoVitals_t{};
    m_vitals.width = width;
    m_vitals.fieldHeight = height;
    m_vitals.fieldCount = 1;
    m_vitals.videoFormat = kVideoFormat_Other;
    m_canonical = canonical;
}

// Only the three listed rates are converted; 48000 and every other rate, for example 22050, answer
// the 48 kHz clock.
audioClock_t ExportInitialData::GetAudioClock() const {
    switch (m_sampleRate) {
        case 32000:
        case 44100:
        case 96000:
            return ClockRateToAudioClock(m_sampleRate);
        default:
            return kAudioClock_48000;
    }
}

}  // namespace IXA

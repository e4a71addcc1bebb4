#pragma once

// The engine's audio settings of a project (rate, sample size, channels). A
// setting is valid once it has validated itself; exports check it through
// CheckValidity (the module's) before they use it.

#include <cstdint>

class AudioProjectSetting {
public:
    AudioProjectSetting(int32_t sampleRate, int32_t bitsPerSample, int32_t channels)
        : m_sampleRate(sampleRate), m_bitsPerSample(bitsPerSample), m_channels(channels) {}
    virtual ~AudioProjectSetting() = default;

    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetBitsPerSample() const { return m_bitsPerSample; }
    int32_t GetChannels() const { return m_channels; }

    bool IsValid() const { return m_valid; }
    // The relative quality of sample-rate conversion the user chose (0 to 3,
    // 3 the best; 0 when not chosen).
    int32_t GetSRconvRelativeQualityLevel() const { return m_srConvQuality; }
    void SetSRconvRelativeQualityLevel(int32_t level) { m_srConvQuality = level; }
    // Marks the setting valid when its values make sense (a positive rate, a
    // sample size of 8, 16, 24 or 32 bits, 1 to 16 channels); the value name
    // says what the caller is about to use.
    virtual void Validate(const char* valueName);

    // When the setting is not valid, asks it to validate itself; when it is
    // still not valid raises "CORE_INVALID_VALUE" (className, methodName, valName, val).
    static void CheckValidity(AudioProjectSetting* setting, const char* valueName);

private:
    int32_t m_sampleRate;
    int32_t m_bitsPerSample;
    int32_t m_channels;
    bool m_valid = false;
    int32_t m_srConvQuality = 0;
};

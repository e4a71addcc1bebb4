#pragma once

// The engine adapters of the XDCAM export for sound and ANC data: the audio
// exporter that the mix writer feeds channel by channel, and the ANC strategy
// that the ANC consumer hands each frame's 436M element. Both borrow the Mux.

#include <cstdint>

#include "engine/ANCExportStrategy.h"
#include "engine/GenAudioExporter.h"
#include "engine/VideoVitals.h"

class Mux;

class XDCAMAudioExport : public GenAudioExporter {
public:
    explicit XDCAMAudioExport(Mux* mux);

    void SetOutputDetails(const audioVitals_t& vitals) override;
    void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                        char* data, int32_t byteCount) override;
    // 1600 samples a chunk, whatever the rate.
    int32_t MaxFifoSizeInSamplesToSet() override { return 1600; }
    void AudioDataDone() override;
    // Holds the engine back while a ring is less than 30 % free.
    bool ShouldContinueProcessingSample() override;

    int64_t GetSamplesReceived() const { return m_samples; }

private:
    Mux* mp_mux;
    int64_t m_samples = 0;
    int64_t m_calls = 0;
    audioVitals_t m_vitals{};
};

class XdcamANCExportStrategy : public ANCExportStrategy {
public:
    explicit XdcamANCExportStrategy(Mux* mux);

    EditRate_t GetEditRate() override;
    bool ShouldContinueBufferingANCData(uint32_t& ahead, uint32_t& kept) override;
    void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) override;
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    // 4 when the flag is set, else 1.
    QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool flag) override;

private:
    Mux* mp_mux;
};

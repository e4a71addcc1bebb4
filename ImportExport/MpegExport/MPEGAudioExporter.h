#pragma once

// The MPEG-1 Layer II audio exporter of the HDV export: the engine's mix
// writer hands it PCM channel by channel; every 1152 samples per channel make
// one frame, coded by the host's Layer II codec component and handed to the
// output handler.

#include <cstdint>

#include "core/Memory.h"
#include "core/XError.h"
#include "engine/GenAudioExporter.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPtr.h"

#include "codec/CodecComponents.h"

class MPEG1L2AudioExporterOutputHandler {
public:
    virtual ~MPEG1L2AudioExporterOutputHandler() = default;
    // One coded frame (n bytes; n may be 0) and the samples per channel coded
    // before it, of the total.
    virtual void OutputData(const uint8_t* data, uint32_t n, uint32_t samplesEncoded,
                            uint32_t samplesTotal) = 0;
};

class MPEG1L2AudioExporter : public GenAudioExporter {
public:
    static constexpr uint32_t kSamplesPerFrame = 1152;
    static constexpr uint32_t kChannelBufferBytes = 0x10900;
    static constexpr uint32_t kOutputBufferBytes = 10000;

    // The handler is not owned. Raises "CORE_MEM_ALLOC_FAILED" without memory
    // for the buffers.
    explicit MPEG1L2AudioExporter(MPEG1L2AudioExporterOutputHandler* outputHandler);
    ~MPEG1L2AudioExporter() override;
    MPEG1L2AudioExporter(const MPEG1L2AudioExporter&) = delete;
    MPEG1L2AudioExporter& operator=(const MPEG1L2AudioExporter&) = delete;

    // Samples per channel of the whole export, for the progress.
    void SetTotalSamples(uint64_t n) { m_samplesTotal = n; }

    void SetOutputDetails(const audioVitals_t&) override {}
    // Sets the codec up at the first call. Any failure is raised at the end
    // of the call, and again by every later call: the stream stays broken.
    void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                        char* data, int32_t byteCount) override;
    int32_t MaxFifoSizeInSamplesToSet() override { return kSamplesPerFrame; }
    // The codec's flush; samples short of a frame are not coded. Nothing after
    // a failure or when no audio came.
    void AudioDataDone() override;

    // Bytes still waiting in each channel's buffer.
    uint32_t PendingBytes(int32_t channel) const { return m_filled[channel == 0 ? 0 : 1]; }
    uint64_t SamplesEncoded() const { return m_samplesEncoded; }

private:
    void WriteAudioDataSteps(const audioVitals_t& vitals, int32_t channel, const char* data,
                             int32_t byteCount);
    void InitCodec(const audioVitals_t& vitals);
    void EncodeFrame(uint32_t bytesPerChannel);

    uint32_t m_readPosition1 = 0;
    uint32_t m_readPosition2 = 0;
    NUXPtr<INUXComponentFactory> mp_componentFactory;
    NUXPtr<INUXUnknown> mp_reserved;
    NUXPtr<IAudioCodec> mp_codec;
    NUXPtr<ICodecDataFormat> mp_uncompressedFormat;
    NUXPtr<ICodecDataFormat> mp_compressedFormat;
    NUXPtr<ICodecBufferDescriptor> mp_inputDescriptor;
    NUXPtr<ICodecBufferDescriptor> mp_outputDescriptor;
    MPEG1L2AudioExporterOutputHandler* mp_outputHandler;
    UniqueNvPtr<uint8_t> m_channelBuffers[2];
    uint32_t m_filled[2] = {0, 0};
    uint64_t m_samplesEncoded = 0;
    uint64_t m_samplesTotal = 0;
    UniqueNvPtr<uint8_t> m_outputBuffer;
    uint32_t m_outputBufferSize = kOutputBufferBytes;

    int32_t m_bytesPerSample = 0;
    int32_t m_channels = 0;
    int32_t m_sampleRate = 0;
    XError m_failure;  // the first failure; kept for every later call
};

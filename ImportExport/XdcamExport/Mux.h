#pragma once

// The XDCAM multiplexer: turns what the engine delivers during an export
// (compressed D-10/DV frames, long-GOP MPEG-2 pictures from the engine's
// encoder, 48 kHz PCM per channel, ANC elements per frame) into frame-wrapped
// content packages. Every KLV item is composed by the encoder into one staging
// buffer and handed to the export writer at once, in file order.
//
// Audio arrives in chunks, channel by channel, ahead of the pictures; each
// channel waits in a ring until its frame's package is written. A frame is
// released (IsFrameReady) only when every ring holds enough for it, or once
// the audio is complete; the engine is held back (CanAcceptAudio) while a
// ring is less than 30 % free.
//
// Every package carries exactly the format's channel count of sound (elements
// numbered 0 to count - 1, or the channels of the one AES3 element): channels
// the engine did not deliver are silent, engine channels beyond the count are
// dropped, and a channel whose audio ended early is padded with silence.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/Memory.h"
#include "engine/NVSVideoSample.h"
#include "engine/VideoVitals.h"

#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/common/ExportWriter.h"

class XdcamExportSetting;

namespace NvGenericXDCAM_MXF {
class XdcamHDEncode;
class XdcamHDEncodeWithANC;
}  // namespace NvGenericXDCAM_MXF

inline constexpr uint32_t kMuxAudioRingSize = 0x100000;  // bytes per channel
inline constexpr uint32_t kMuxStagingSize = 8192;
inline constexpr int32_t kMuxD10Channels = 8;  // channels of the AES3 element

// One channel's audio between the engine's chunks and the frames' elements.
class MuxAudioRingBuffer {
public:
    MuxAudioRingBuffer(uint32_t channel, uint32_t bytesPerSample, uint32_t xdcamFormat);

    uint32_t GetNumFreeBytes() const;
    uint32_t GetNumBufferedBytes() const { return m_size - GetNumFreeBytes(); }
    // Appends; the first write allocates the ring. Raises, after the
    // assertion, when the bytes do not fit.
    void Write(const uint8_t* data, uint32_t numBytesToWrite);
    // Takes bytes from the front; raises, after the assertion, for more than
    // is buffered.
    void Read(uint8_t* out, uint32_t numBytes);

    uint32_t GetChannel() const { return m_channel; }

private:
    uint32_t m_readIndex = 0;
    uint32_t m_writeIndex = 0;
    UniqueNvPtr<uint8_t> m_pLeftOver;
    uint32_t m_size = 0;
    uint32_t m_channel;
    uint32_t m_bytesPerSample;
    uint32_t m_xdcamFormat;
};

// The ANC element of each frame, from the ANC strategy until its package.
class ANCDataBuffer {
public:
    struct MapValue {
        std::unique_ptr<uint8_t[]> data;  // null for an empty element
        uint32_t length = 0;
    };

    // Replaces any older value of the frame; keeps a copy of the bytes (none
    // when data or bytes is 0).
    void Set(const uint8_t* data, uint32_t bytes, uint32_t frame);
    // Hands out the frame's value and forgets it; false when it has none.
    bool Take(uint32_t frame, MapValue* value);
    bool HasANCDataForFrame(uint32_t frame) const { return m_values.count(frame) != 0; }

private:
    std::map<uint32_t, MapValue> m_values;
};

class Mux {
public:
    // channelCount: the sound channels of every package (0 to 16; at most 8
    // for D-10). The encoder and the writer are borrowed.
    Mux(NvGenericXDCAM_MXF::Encode* encoder, double editRate, const XdcamExportSetting* setting,
        ExportWriter* writer, int32_t channelCount);
    ~Mux();
    Mux(const Mux&) = delete;
    Mux& operator=(const Mux&) = delete;

    // --- audio, from XDCAMAudioExport ---
    void SetAudioVitals(const audioVitals_t& vitals);
    void WriteAudio(const uint8_t* data, uint32_t bytes, int32_t channel);
    bool CanAcceptAudio() const { return GetMinFreePercent() > 30; }
    void SetAudioComplete() { m_audioComplete = true; }
    bool IsAudioComplete() const { return m_audioComplete; }
    void CountAudio(int64_t samples, int64_t calls) {
        m_samplesWritten = samples;
        m_audioCalls = calls;
    }

    // --- readiness, from the strategies ---
    bool IsFrameReady(int32_t frame) const;
    bool HasANCDataForFrame(int32_t frame) const;

    // --- D-10 and DV, from XDCAMExportStrategy ---
    void WritePendingSDFrames();
    void WriteSDVideoFrame(NVS::AVideoSample* sample, int32_t frame);
    void WriteD10Audio(int32_t frame);
    // DV and HD: the frame's sound elements.
    void WriteSoundElements(int32_t frame, int32_t total);

    // --- HD, from the encode output handlers ---
    void WriteHDContentPackage(const uint8_t* data, uint32_t bytes, int32_t frame);
    void WriteANCElement(int32_t frame);

    // --- ANC, from XdcamANCExportStrategy ---
    void SetANCData(const uint8_t* data, uint32_t bytes, uint32_t frame);

    void WriteToWriter(const uint8_t* data, uint32_t bytes);

    // 48 kHz samples of a frame by the five-frame cadence; frame -1 or -2:
    // the current frame. Raises for a rate outside the cadence table.
    uint32_t GetNumAudioSamplesForFrame(int32_t frame) const;

    void SetTotalFrameCount(int32_t total) { m_totalFrames = total; }
    int32_t GetTotalFrameCount() const { return m_totalFrames; }
    double GetEditRate() const { return m_editRate; }
    bool ForceReencode() const { return m_forceReencode; }
    int32_t GetChannelCount() const { return m_channelCount; }
    // Content packages written so far.
    uint32_t GetFramesWritten() const;

private:
    // The staging buffer's bytes out to the writer.
    void WriteOut();
    void Require(bool done, int32_t frame);
    // A picture's element written from the caller's own bytes: `built` tells
    // whether its key and length stand in the staging buffer and its fill in
    // m_fill; the picture is not copied on its way to the writer.
    void WritePictureAround(bool built, const uint8_t* data, uint32_t bytes, int32_t frame);
    int32_t GetMinFreePercent() const;
    uint32_t GetMinBufferedSamples() const;
    bool HasAudioForFrame(int32_t frame) const;
    // Bytes of `channel` for a frame of `bytes`: what its ring holds of them
    // into `out`, silence after; a channel without a ring is silent.
    void ReadChannel(int32_t channel, uint8_t* out, uint32_t bytes);
    NvGenericXDCAM_MXF::XdcamHDEncode* HDEncoder() const;

    std::vector<std::unique_ptr<MuxAudioRingBuffer>> m_rings;  // per engine channel
    audioVitals_t m_audioVitals{};
    bool m_haveAudioVitals = false;
    int32_t m_currentFrame = 0;
    int32_t m_totalFrames = 0;
    int64_t m_samplesWritten = 0;
    int64_t m_audioCalls = 0;
    bool m_audioComplete = false;
    NvGenericXDCAM_MXF::Encode* mp_encoder;
    NvGenericXDCAM_MXF::BufferImp m_staging{kMuxStagingSize};
    NvGenericXDCAM_MXF::BufferImp m_fill{kMuxStagingSize};  // a picture element's fill
    std::vector<std::unique_ptr<NvGenericXDCAM_MXF::BufferImp>> m_channelBuffers;  // D-10
    std::vector<uint8_t> m_sound;  // one element's samples
    double m_editRate;
    uint32_t m_xdcamFormat;
    ExportWriter* mp_writer;
    int32_t m_channelCount;
    bool m_noAudio;
    bool m_forceReencode;
    int64_t m_lastANCFrame = -1;
    ANCDataBuffer m_ancData;
};

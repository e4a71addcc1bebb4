/*
 * Collects PCM audio in one buffer per channel, encodes it as MPEG-1 Layer II through a plug-in
 * codec and hands the coded bytes to an output handler. The codec is opened at the first
 * WriteAudioData, from that call's format, which then holds for the whole export. When the
 * channels are filled equally, whole frames go through EncodeFrame and the rest waits at the front
 * of the buffers. AudioDataDone comes after the last data to collect what the codec still holds.
 * The first failure in WriteAudioData is kept and ends all further work.
 */
#include "ImportExport/MpegExport/MPEGAudioExporter.h"

#include <cstring>

#include "core/CoreEvents.h"
#include "core/Translate.h"
#include "engine/AudioClock.h"
#include "nux/NUXPluginHost.h"

#include "base/ErrorBoundary.h"
#include "codec/MPEG1L2Codec.h"

namespace {

// The codec set-up reports its failures as the core library's fatal errors
// do, with the source position, and raises them so that the export stops.
[[noreturn]] void FatalReport(const char* text, const char* file, int32_t line) {
    XError error(text);
    // Logged before it is raised, so the source position is on record even if a caller handles the
    // error quietly.
    LogCoreEventXError(error, file, line);
    +error;
}

// A macro so that file and line are those of the place of use. Within Create and Check that is the
// helper's own line, so the failure text is what tells their callers apart.
#define QEL_FATAL(text) FatalReport(text, __FILE__, __LINE__)

struct ClockFlag {
    audioClock_t clock;
    uint32_t flag;
};

constexpr ClockFlag kClockFlags[] = {
    {kAudioClock_8000, 0x1},   {kAudioClock_11025, 0x2},   {kAudioClock_16000, 0x4},
    {kAudioClock_22050, 0x8},  {kAudioClock_32000, 0x20},  {kAudioClock_44100, 0x40},
    {kAudioClock_48000, 0x80}, {kAudioClock_96000, 0x100},
};
// 24 kHz has no entry in the clock table, so its flag, the one between 0x8 and 0x20, is handled by
// rate in SampleRateFlag.
constexpr uint32_t kFlag24000 = 0x10;

uint32_t SampleRateFlag(int32_t sampleRate) {
    // A pulldown clock is brought back to its plain clock first, so the table lists plain clocks
    // only. 48000 finds kAudioClock_48000 and gives 0x80.
    const audioClock_t clock =
        AudioClockToNonPulldownAudioClock(ClockRateToAudioClock(static_cast<double>(sampleRate)));
    for (const ClockFlag& entry : kClockFlags) {
        if (entry.clock == clock) return entry.flag;
    }
    if (sampleRate == 24000) return kFlag24000;
    QEL_FATAL("MPEG1L2AudioExporter::invalid clock rate");
}

// The result is a codec flag, not a number of bits: 2 bytes per sample give 16, but 4 bytes give
// 256 and 1 byte gives 128. Other sizes, such as packed 3-byte samples, are refused.
uint32_t SampleFormatFlag(int32_t bytesPerSample) {
    switch (bytesPerSample) {
        case 1:
            return 128;
        case 2:
            return 16;
        case 4:
            return 256;
        default:
            QEL_FATAL("MPEG1L2AudioExporter::invalid bytes per sample");
    }
}

// Again flags and not counts: stereo is 1 and mono is 8. More than two channels are refused, which
// fits the two channel buffers.
uint32_t ChannelFlag(int32_t channels) {
    switch (channels) {
        case 2:
            return 1;
        case 1:
            return 8;
        default:
            QEL_FATAL("MPEG1L2AudioExporter::invalid number of channels");
    }
}

template <class I>
NUXPtr<I> Create(INUXComponentFactory* factory, const _nuxUID& classId, const _nuxUID& iid,
                 const char* failure) {
    NUXPtr<I> object;
    const int32_t result = factory->CreateComponent(classId, nullptr, iid, object.OutVoid());
    // A success code without an object counts as a failure too, so callers may use the result
    // without a null test.
    if (NUXFAILED(result) || !object) QEL_FATAL(failure);
    return object;
}

void Check(int32_t result, const char* failure) {
    if (NUXFAILED(result)) QEL_FATAL(failure);
}

UniqueNvPtr<uint8_t> NewBuffer(size_t size) {
    UniqueNvPtr<uint8_t> block(static_cast<uint8_t*>(NvNewPtr(size)));
    // Raises instead of returning null; if a later buffer fails in the constructor, the earlier
    // ones are freed by their owners.
    if (!block) +XError("CORE_MEM_ALLOC_FAILED");
    return block;
}

// Used inside the guard of WriteAudioData, so a refused call is kept as the failure and ends the
// export like a codec error.
[[noreturn]] void RaiseUnable(const char* preventedAction, int32_t value) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", "MPEG1L2AudioExporter")
         .AddParam("str methodName", "WriteAudioData")
         .AddParam("str preventedAction", preventedAction)
         .AddParam("int32 unableValue", value);
}

}  // namespace

// The handler is not owned and must outlive the exporter; it may be null, in which case the coded
// bytes are dropped. The codec has to wait for the first data, as the format is not known here.
MPEG1L2AudioExporter::MPEG1L2AudioExporter(MPEG1L2AudioExporterOutputHandler* outputHandler)
    : mp_outputHandler(outputHandler) {
    m_channelBuffers[0] = NewBuffer(kChannelBufferBytes);
    m_channelBuffers[1] = NewBuffer(kChannelBufferBytes);
    m_outputBuffer = NewBuffer(kOutputBufferBytes);
}

MPEG1L2AudioExporter::~MPEG1L2AudioExporter() {
    // The explicit order lets the codec go before the formats it was opened with, and the factory
    // that made them all go last, whatever the order of the members.
    mp_inputDescriptor.Release();
    mp_outputDescriptor.Release();
    mp_codec.Release();
    mp_compressedFormat.Release();
    mp_uncompressedFormat.Release();
    mp_reserved.Release();
    mp_componentFactory.Release();
}

void MPEG1L2AudioExporter::InitCodec(const audioVitals_t& vitals) {
    const int32_t result =
        NUXGetComponentFactory(IID_INUXComponentFactory, mp_componentFactory.OutVoid());
    if (NUXFAILED(result) || !mp_componentFactory) {
        QEL_FATAL("MPEG1L2AudioExporter::Could not get the component factory");
    }
    INUXComponentFactory* factory = mp_componentFactory.Get();
    mp_uncompressedFormat =
        Create<ICodecDataFormat>(factory, CLSID_CodecUncompressedDataFormat, IID_ICodecDataFormat,
                                 "MPEG1L2AudioExporter::Could not create uncompressed data format");
    mp_compressedFormat =
        Create<ICodecDataFormat>(factory, CLSID_CodecCompressedDataFormat, IID_ICodecDataFormat,
                                 "MPEG1L2AudioExporter::Could not create compressed data format");
    mp_inputDescriptor = Create<ICodecBufferDescriptor>(
        factory, CLSID_CodecBufferDescriptor, IID_ICodecBufferDescriptor,
        "MPEG1L2AudioExporter::Could not create input buffer descriptor");
    mp_outputDescriptor = Create<ICodecBufferDescriptor>(
        factory, CLSID_CodecBufferDescriptor, IID_ICodecBufferDescriptor,
        "MPEG1L2AudioExporter::Could not create output buffer descriptor");

    constexpr const char* kFormatFailure = "MPEG1L2AudioExporter::Could not set the audio format";
    for (uint32_t setting : {1u, 2u, 2u, 4u}) {
        Check(mp_compressedFormat->AddFormatSetting(setting), kFormatFailure);
    }

    // Both formats get the same rate and channel flags, while the sample format is set on the
    // uncompressed side alone.
    const uint32_t rateFlag = SampleRateFlag(vitals.sampleRate);
    Check(mp_uncompressedFormat->SetSampleRateFlags(rateFlag), kFormatFailure);
    Check(mp_compressedFormat->SetSampleRateFlags(rateFlag), kFormatFailure);

    Check(mp_uncompressedFormat->SetAttribute(CodecAttr_SampleFormat,
                                              SampleFormatFlag(vitals.bytesPerSample)),
          kFormatFailure);

    const uint32_t channelFlag = ChannelFlag(vitals.numChannels);
    Check(mp_uncompressedFormat->SetChannelFlags(channelFlag), kFormatFailure);
    Check(mp_compressedFormat->SetChannelFlags(channelFlag), kFormatFailure);

    // 192 kbit/s per channel, so stereo runs at 384,000 bit/s.
    const uint64_t bitRate = uint64_t(vitals.numChannels) * 192000;
    const uint64_t rate = uint64_t(vitals.sampleRate);
    // A Layer II frame takes 144 * bit rate / sample rate bytes, rounded up here. Stereo at 48,000
    // Hz gives exactly 1152; at 44,100 Hz the result is 1253.9, so 1254.
    const auto largestFrame = static_cast<uint32_t>((144 * bitRate + rate - 1) / rate);
    ICodecDataFormat* compressed = mp_compressedFormat.Get();
    Check(compressed->SetAttribute(CodecAttr_BitRate, static_cast<uint32_t>(bitRate)),
          kFormatFailure);
    Check(compressed->SetAttribute(CodecAttr_LargestFrameBytes, largestFrame), kFormatFailure);
    Check(compressed->SetAttribute(CodecAttr_Emphasis, 0xFFFFFFFF), kFormatFailure);
    Check(compressed->SetAttribute(CodecAttr_Padding, 0xFFFFFFFF), kFormatFailure);
    Check(compressed->SetBooleanAttribute(CodecAttr_Original, true), kFormatFailure);
    Check(compressed->SetSignedAttribute(CodecAttr_ErrorProtection, 1), kFormatFailure);
    Check(compressed->SetAttribute(CodecAttr_CodingBits, 16), kFormatFailure);
    Check(compressed->SetAttribute(CodecAttr_SamplesPerFrame, kSamplesPerFrame), kFormatFailure);

    NUXPtr<IAudioCodec> codec =
        Create<IAudioCodec>(factory, CLSID_MPEG1L2AudioCodec, IID_IAudioCodec,
                            "MPEG1L2AudioExporter::Could not create the audio codec");
    Check(codec->Open(mp_uncompressedFormat.Get(), compressed),
          "MPEG1L2AudioExporter::Could not open the audio codec");
    // Stored only after the open succeeded, because the other methods take a non-null mp_codec to
    // mean a codec that is ready.
    mp_codec = std::move(codec);
    m_bytesPerSample = vitals.bytesPerSample;
    m_channels = vitals.numChannels;
    m_sampleRate = vitals.sampleRate;
}

void MPEG1L2AudioExporter::WriteAudioData(const audioVitals_t& vitals, int32_t, int32_t channel,
                                          char* data, int32_t byteCount) {
    if (m_failure.IsEmpty()) {
        // A step that fails may leave the buffers and read positions half updated. Keeping the
        // failure means that later calls raise it again without touching that state.
        m_failure = QEL_GUARD([&] { WriteAudioDataSteps(vitals, channel, data, byteCount); });
    }
    if (!m_failure.IsEmpty()) xraisexerror(m_failure);
}

void MPEG1L2AudioExporter::WriteAudioDataSteps(const audioVitals_t& vitals, int32_t channel,
                                               const char* data, int32_t byteCount) {
    if (!mp_codec) InitCodec(vitals);
    // Every call must carry the format the codec was opened with.
    if (vitals.bytesPerSample != m_bytesPerSample || vitals.numChannels != m_channels ||
        vitals.sampleRate != m_sampleRate) {
        RaiseUnable("change the audio format during the export", vitals.sampleRate);
    }
    // Channels count from 0. The test must come before m_filled and the buffers are indexed with
    // the number.
    if (channel < 0 || channel >= m_channels) RaiseUnable("write this channel", channel);
    // The negative count is ruled out first, so the conversion to unsigned is sound, and the sum
    // is taken in 64 bits so that it cannot wrap past the limit. Null data is accepted with a
    // count of 0.
    if (byteCount < 0 || (byteCount > 0 && data == nullptr) ||
        uint64_t(m_filled[channel]) + uint64_t(byteCount) > kChannelBufferBytes) {
        RaiseUnable("buffer this much audio", byteCount);
    }

    std::memcpy(m_channelBuffers[channel].get() + m_filled[channel], data, size_t(byteCount));
    m_filled[channel] += uint32_t(byteCount);
    // In stereo the channels arrive in separate calls. After 4608 bytes for channel 0 nothing is
    // encoded; 4608 bytes for channel 1 make the fills equal and the work goes on. Mono passes
    // straight through.
    if (m_channels == 2 && m_filled[0] != m_filled[1]) return;

    const uint32_t frameBytes = kSamplesPerFrame * uint32_t(m_bytesPerSample);
    int64_t samples = int64_t(m_filled[0]) / m_bytesPerSample;
    m_readPosition1 = 0;
    m_readPosition2 = 0;
    bool encoded = false;
    // Encodes whole frames only: two and a half frames of input make two passes and leave half a
    // frame. If there is less than one frame, nothing is moved and the next call appends to it.
    while (samples >= int64_t(kSamplesPerFrame)) {
        EncodeFrame(frameBytes);
        m_readPosition1 += frameBytes;
        m_readPosition2 += frameBytes;
        m_samplesEncoded += kSamplesPerFrame;
        samples -= kSamplesPerFrame;
        encoded = true;
    }
    if (samples == 0) {
        m_filled[0] = m_filled[1] = 0;
    } else if (samples < 0) {
        +XError(
            stx_func("MPEG1L2AudioExporterImpl::WriteAudioData - numOfSamplesToWrite is "
                     "negative!"));
    } else if (encoded) {
        // Keeps the odd bytes beyond the last whole sample with the remainder.
        const uint32_t remainder = m_filled[0] - m_readPosition1;
        // The next call appends at m_filled and reads again from position 0, so the rest has to
        // move to the front. This also frees the space of the encoded frames.
        std::memmove(m_channelBuffers[0].get(), m_channelBuffers[0].get() + m_readPosition1,
                     remainder);
        if (m_channels == 2) {
            std::memmove(m_channelBuffers[1].get(), m_channelBuffers[1].get() + m_readPosition2,
                         remainder);
        }
        m_filled[0] = m_filled[1] = remainder;
    }
}

void MPEG1L2AudioExporter::AudioDataDone() {
    // Nothing to finish if no data ever came or the export has already failed. A failure of the
    // last encode is raised directly and not kept in m_failure.
    if (!m_failure.IsEmpty() || !mp_codec) return;
    EncodeFrame(0);
}

void MPEG1L2AudioExporter::EncodeFrame(uint32_t bytesPerChannel) {
    constexpr const char* kEncodeFailure = "MPEG1L2AudioExporter::Could not encode the audio";
    // Drops the planes of the previous frame. With 0 bytes none are set again, so the codec gets
    // an empty input and not the old samples once more.
    Check(mp_inputDescriptor->ClearPlanes(), kEncodeFailure);
    if (bytesPerChannel >= 1) {
        Check(mp_inputDescriptor->SetPlane(kCodecInputPlaneFirst,
                                           m_channelBuffers[0].get() + m_readPosition1,
                                           bytesPerChannel),
              kEncodeFailure);
        if (m_channels == 2) {
            Check(mp_inputDescriptor->SetPlane(kCodecInputPlaneSecond,
                                               m_channelBuffers[1].get() + m_readPosition2,
                                               bytesPerChannel),
                  kEncodeFailure);
        }
    }
    Check(
        mp_outputDescriptor->SetPlane(kCodecOutputPlane, m_outputBuffer.get(), m_outputBufferSize),
        kEncodeFailure);
    Check(mp_codec->Encode(mp_inputDescriptor.Get(), mp_outputDescriptor.Get()), kEncodeFailure);
    uint32_t coded = 0;
    Check(mp_outputDescriptor->GetAttribute(CodecAttr_CodedBytes, &coded), kEncodeFailure);
    // Checked before the handler gets the length, so that it cannot read past the end of the
    // buffer.
    if (coded > m_outputBufferSize) QEL_FATAL(kEncodeFailure);
    if (mp_outputHandler != nullptr) {
        // m_samplesEncoded is raised after this method returns, so the handler sees the count
        // before this frame: 0 for the first one. The coded length may be 0 and is passed on as it
        // is.
        mp_outputHandler->OutputData(m_outputBuffer.get(), coded,
                                     static_cast<uint32_t>(m_samplesEncoded),
                                     static_cast<uint32_t>(m_samplesTotal));
    }
}

// The AVI export's audio mix writer.

#include "engine/AVIExportMixWriter.h"

#include <cstring>

#include "Log.h"

using qelsim::engine::Log;

namespace {

AudioMixdownFormat_t FormatOf(int32_t channels) {
    return AudioMixdownFormat_t(channels == 1 ? kMixdownMono : kMixdownStereo);
}

}  // namespace

AVIExportMixWriter::AVIExportMixWriter(const ATrackLabelList* tracks, int32_t channels,
                                       const audioVitals_t& format, AVIAudioTarget* target,
                                       int32_t sampleRate, int32_t flag)
    : AudioExportMixWriter(nullptr, 0, 0, tracks, sampleRate, format.bytesPerSample,
                           FormatOf(channels), false, true),
      mp_target(target) {
    Log("AVIExportMixWriter(%d,channels=%d,bytes=%d,rate=%d,%d)",
        tracks != nullptr ? tracks->CountKind(kTrackKindAudio) : 0, channels, format.bytesPerSample,
        sampleRate, flag);
}

AVIExportMixWriter::~AVIExportMixWriter() = default;

void AVIExportMixWriter::BeginOutput(const audioVitals_t& vitals) {
    if (mp_target != nullptr) mp_target->SetSourceFormat(vitals);
}

void AVIExportMixWriter::WriteChannel(const audioVitals_t& vitals, int32_t, int32_t channel,
                                      char* data, int32_t byteCount) {
    const int32_t channels = vitals.numChannels;
    const int32_t bytes = vitals.bytesPerSample;
    if (channels <= 0 || bytes <= 0 || mp_target == nullptr) return;
    const int32_t frames = byteCount / bytes;
    m_interleaved.resize(static_cast<size_t>(frames) * channels * bytes);
    for (int32_t k = 0; k < frames; ++k) {
        std::memcpy(&m_interleaved[(static_cast<size_t>(k) * channels + channel) * bytes],
                    data + static_cast<size_t>(k) * bytes, static_cast<size_t>(bytes));
    }
    // The chunk is whole once its last channel is in.
    if (channel == channels - 1) mp_target->WriteSamples(m_interleaved.data(), frames);
}

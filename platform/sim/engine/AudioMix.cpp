// The audio mix writers and the sound-master consumer.

#include <algorithm>
#include <limits>

#include "core/XError.h"
#include "engine/AudioCompUtils.h"
#include "engine/AudioMixdownWriter.h"
#include "engine/SequenceQueries.h"
#include "engine/SoundMasterConsumer.h"

#include "EngineState.h"
#include "Log.h"
#include "MediaRender.h"
#include "PlaySession.h"

using qelsim::engine::Log;

struct AudioExportMixWriter::Impl {
    ATrackGroup* group = nullptr;
    int32_t start = 0;
    int32_t stop = 0;
    std::vector<_TrackLabel_t> tracks;
    int32_t sampleRate = 0;
    int32_t bytesPerSample = 0;
    AudioMixdownFormat_t format;
    int64_t firstSample = 0;  // of the sequence
    int32_t chunk = 0;
    bool begun = false;
    std::vector<int32_t> trackSamples;
    std::vector<int64_t> mix;
    std::vector<char> bytes;
};

AudioExportMixWriter::AudioExportMixWriter(ATrackGroup* trackGroup, int32_t start, int32_t stop,
                                           const ATrackLabelList* tracks, int32_t sampleRate,
                                           int32_t bytesPerSample,
                                           const AudioMixdownFormat_t& format,
                                           bool enabledTracksOnly, bool keepDisabledAudio)
    : mp_impl(std::make_unique<Impl>()) {
    mp_impl->group = trackGroup;
    mp_impl->start = start;
    mp_impl->stop = stop;
    mp_impl->sampleRate = sampleRate;
    mp_impl->bytesPerSample = bytesPerSample;
    mp_impl->format = format;
    if (tracks != nullptr) {
        for (const _TrackLabel_t& label : tracks->Labels()) {
            if (label.kind == kTrackKindAudio) mp_impl->tracks.push_back(label);
        }
    } else if (trackGroup != nullptr) {
        for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
            const ATrack* track = trackGroup->GetTrack(i);
            if (track->GetLabel().kind != kTrackKindAudio) continue;
            if (enabledTracksOnly && !track->IsEnabled()) continue;
            if (!keepDisabledAudio && IsTrackDisabled(track)) continue;
            mp_impl->tracks.push_back(track->GetLabel());
        }
    }
    m_vitals.bytesPerSample = bytesPerSample;
    m_vitals.sampleRate = sampleRate;
    m_vitals.numChannels =
        MixdownChannelCount(format, static_cast<int32_t>(mp_impl->tracks.size()));
}

AudioExportMixWriter::~AudioExportMixWriter() = default;

void AudioExportMixWriter::GetProgress(int64_t* total, int64_t* current) const {
    if (total != nullptr) *total = m_total;
    if (current != nullptr) *current = m_written;
}

void AudioExportMixWriter::BeginPlay(APlaySession& play) {
    Impl& d = *mp_impl;
    if (d.bytesPerSample < 1 || d.bytesPerSample > 4 || d.sampleRate <= 0) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "AudioExportMixWriter")
             .AddParam("str methodName", "BeginPlay")
             .AddParam("str preventedAction", "mix to this sample size and rate")
             .AddParam("int32 unableValue", d.bytesPerSample);
    }
    m_done = false;
    m_written = 0;
    // A writer made without a group mixes the play's group over the play's range.
    if (d.group == nullptr) {
        d.group = play.Group();
        d.start = play.Start();
        d.stop = play.Start() + play.Length();
    }
    const ExactEditRate_t rate = d.group->GetExactEditRate();
    const int32_t first = std::max(d.start, play.Start());
    const int32_t last = std::max(first, std::min(d.stop, play.Start() + play.Length()));
    d.firstSample = qelsim::engine::SamplesBefore(first, rate, d.sampleRate);
    m_total = qelsim::engine::SamplesBefore(last, rate, d.sampleRate) - d.firstSample;
    d.begun = false;
}

bool AudioExportMixWriter::StepPlay(APlaySession& play) {
    Impl& d = *mp_impl;
    if (!d.begun) {
        d.begun = true;
        Log("audio.Begin(channels=%d,rate=%d,bytes=%d,samples=%lld)", m_vitals.numChannels,
            m_vitals.sampleRate, m_vitals.bytesPerSample, static_cast<long long>(m_total));
        BeginOutput(m_vitals);
        d.chunk = ChunkSamples();
        if (d.chunk <= 0) d.chunk = play.Context().GetAudioBlockLength();
    }
    if (m_written >= m_total) {
        Log("audio.AudioDataDone()");
        EndOutput();
        m_done = true;
        return true;
    }
    if (!ReadyForChunk()) return false;

    const auto n = static_cast<int32_t>(std::min<int64_t>(d.chunk, m_total - m_written));
    const int32_t channels = m_vitals.numChannels;
    const ExactEditRate_t rate = d.group->GetExactEditRate();
    d.mix.assign(static_cast<size_t>(n) * channels, 0);
    d.trackSamples.resize(static_cast<size_t>(n));
    for (size_t t = 0; t < d.tracks.size(); ++t) {
        const ATrack* track = d.group->FindTrackByLabel(d.tracks[t]);
        if (track == nullptr || channels == 0) continue;
        qelsim::engine::RenderTrackAudio(*track, play.Context().GetPlayerParams().chooser, rate,
                                         d.firstSample + m_written, n, d.sampleRate,
                                         d.bytesPerSample, d.trackSamples.data());
        const size_t channel = t % static_cast<size_t>(channels);
        for (int32_t k = 0; k < n; ++k) d.mix[channel * n + k] += d.trackSamples[k];
    }
    const int bits = 8 * d.bytesPerSample;
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    const int64_t low = -(int64_t{1} << (bits - 1));
    d.bytes.resize(static_cast<size_t>(n) * d.bytesPerSample);
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t k = 0; k < n; ++k) {
            const auto value = static_cast<uint32_t>(std::clamp(d.mix[c * n + k], low, high));
            for (int32_t b = 0; b < d.bytesPerSample; ++b) {
                d.bytes[k * d.bytesPerSample + b] = static_cast<char>(value >> (8 * b));
            }
        }
        Log("audio.WriteAudioData(%d,%lld,%d)", c, static_cast<long long>(m_written), n);
        WriteChannel(m_vitals, static_cast<int32_t>(m_written), c, d.bytes.data(),
                     static_cast<int32_t>(d.bytes.size()));
    }
    m_written += n;
    return true;
}

namespace {

class GenAudioMixdownExportWriter : public AudioExportMixWriter {
public:
    GenAudioMixdownExportWriter(ATrackGroup* group, int32_t start, int32_t stop,
                                const ATrackLabelList* tracks, int32_t rate, int32_t bytes,
                                GenAudioExporter* exporter, const AudioMixdownFormat_t& format,
                                bool enabledOnly, bool keepDisabled)
        : AudioExportMixWriter(group, start, stop, tracks, rate, bytes, format, enabledOnly,
                               keepDisabled),
          mp_exporter(exporter) {}

private:
    void BeginOutput(const audioVitals_t& vitals) override {
        mp_exporter->SetOutputDetails(vitals);
    }
    int32_t ChunkSamples() override { return mp_exporter->MaxFifoSizeInSamplesToSet(); }
    bool ReadyForChunk() override { return mp_exporter->ShouldContinueProcessingSample(); }
    void WriteChannel(const audioVitals_t& vitals, int32_t first, int32_t channel, char* data,
                      int32_t bytes) override {
        mp_exporter->WriteAudioData(vitals, first, channel, data, bytes);
    }
    void EndOutput() override { mp_exporter->AudioDataDone(); }

    GenAudioExporter* mp_exporter;
};

}  // namespace

AudioExportMixWriter* CreateGenAudioMixdownExportWriter(
    ATrackGroup* trackGroup, AudioExportFileType fileType, int32_t start, int32_t stop,
    uint8_t mixFlag, ATrackLabelList* tracks, int32_t sampleRate, int32_t bytesPerSample,
    GenAudioExporter* exporter, AudioMixdownFormat_t format, bool enabledTracksOnly,
    bool keepDisabledAudio, uint8_t useMarks) {
    Log("CreateGenAudioMixdownExportWriter(type=%d,%d,%d,mix=%d,%s,rate=%d,bytes=%d,kind=%d,%d,%d,%"
        "d)",
        fileType, start, stop, mixFlag, tracks != nullptr ? "tracks" : "null", sampleRate,
        bytesPerSample, format.m_kind, enabledTracksOnly ? 1 : 0, keepDisabledAudio ? 1 : 0,
        useMarks);
    if (trackGroup == nullptr || exporter == nullptr) return nullptr;
    if (qelsim::engine::State().mixdownWriterUnavailable) return nullptr;
    return new GenAudioMixdownExportWriter(trackGroup, start, stop, tracks, sampleRate,
                                           bytesPerSample, exporter, format, enabledTracksOnly,
                                           keepDisabledAudio);
}

bool CheckAudioExportMixFormatMasterFader(ATrackGroup*, ATrackLabelList* tracks,
                                          AudioMixdownFormat_t format,
                                          std::set<std::string>* stopIfs) {
    Log("CheckAudioExportMixFormatMasterFader(%d,kind=%d,%s)",
        tracks != nullptr ? tracks->GetCount() : 0, format.m_kind,
        stopIfs != nullptr ? "stopIfs" : "null");
    const std::string& refusal = qelsim::engine::State().masterFaderRefusal;
    if (!refusal.empty()) +XError(refusal);
    return true;
}

void AudioMixDownControler::ClearFIFOcache() { Log("AudioMixDownControler::ClearFIFOcache()"); }

SoundMasterConsumer* SoundMasterConsumer::New(ATrackLabelList* tracks, double sampleRate,
                                              bool directOut) {
    Log("SoundMasterConsumer::New(%d,%g,%d)",
        tracks != nullptr ? tracks->CountKind(kTrackKindMasterAudio) : 0, sampleRate,
        directOut ? 1 : 0);
    return new SoundMasterConsumer(sampleRate, directOut);
}

int32_t mcAudCompUtils::CalcAudioStreamCountForTrackList(ATrackGroup* trackGroup,
                                                         const ATrackLabelList* tracks) {
    if (trackGroup == nullptr || tracks == nullptr) return 0;
    int32_t streams = 0;
    for (const _TrackLabel_t& label : tracks->Labels()) {
        if (label.kind == kTrackKindAudio && trackGroup->FindTrackByLabel(label) != nullptr) {
            ++streams;
        }
    }
    return streams;
}

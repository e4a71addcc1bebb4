// The engine's QuickTime audio mix writer.

#include "engine/AudioMixdownExportQuickTime.h"

#include <algorithm>
#include <cstring>

#include "qtwrapper/QTExportState.h"

#include "Log.h"
#include "UnableToDo.h"
#include "qt/QtSim.h"

using qelsim::engine::Log;

AudioMixdownExportQuickTime::AudioMixdownExportQuickTime(
    void*, ATrackGroup* trackGroup, AFileLocator*, int32_t fileType, int32_t start, int32_t stop,
    const ATrackLabelList* tracks, int32_t sampleRate, int32_t bytesPerSample, QTExportState* state,
    const AudioMixdownFormat_t& format, bool enabledTracksOnly, bool keepDisabledAudio,
    bool useMarks, const NUXPtr<QTWrapper::IQTExportManager>& manager, bool directOut, void*)
    : AudioExportMixWriter(trackGroup, start, stop, tracks, sampleRate, bytesPerSample, format,
                           enabledTracksOnly, keepDisabledAudio),
      mp_state(state),
      m_manager(manager),
      m_directOut(directOut),
      m_bytesPerSample(bytesPerSample) {
    Log("AudioMixdownExportQuickTime(type=%d,%d,%d,rate=%d,bytes=%d,kind=%d,%d,%d,%d,direct=%d)",
        fileType, start, stop, sampleRate, bytesPerSample, format.m_kind, enabledTracksOnly ? 1 : 0,
        keepDisabledAudio ? 1 : 0, useMarks ? 1 : 0, directOut ? 1 : 0);
    // Direct out gives each channel a track of its own, while other mixes interleave all channels
    // in one: six channels make 6 tracks or 1.
    if (mp_state != nullptr) mp_state->audioTrackCount = directOut ? GetChannelCount() : 1;
}

AudioMixdownExportQuickTime::~AudioMixdownExportQuickTime() = default;

namespace {

// Errors raised through this helper name WriteChannel as the method, also when BeginPlay or
// BeginOutput meets the failure.
[[noreturn]] void Unable(const char* action, int32_t value) {
    qelsim::engine::RaiseUnableToDo("AudioMixdownExportQuickTime", "WriteChannel", action, value);
}

}  // namespace

// Registers one sound source with the manager before the first chunk. It does nothing during an
// audio pass or when the state already holds a track ID, so a later play on the same state reuses
// the source instead of adding a second.
void AudioMixdownExportQuickTime::BeginPlay(APlaySession& play) {
    AudioExportMixWriter::BeginPlay(play);
    if (mp_state == nullptr || mp_state->audioPassActive || mp_state->audioTrackIDCount > 0) return;
    if (!m_manager) Unable("add a sound data source without a manager", 0);
    // The ID is passed by address, and the value it holds after the call is the one that gets
    // indexed and stored.
    int32_t trackId = mp_state->GetNextTrackID();
    const int32_t result = m_manager->AddDataSource(&trackId, QTWrapper::kQTSoundMediaType,
                                                    mp_state->exportType, GetSampleRate());
    if (result != 0) Unable("add the sound data source", result);
    const int32_t index = mp_state->AddTrackIndex(trackId);
    // The index selects the mediaTypes slot below, so a negative one has to stop here.
    if (index < 0) Unable("index the sound data source", trackId);
    mp_state->mediaTypes[index] = QTWrapper::kQTSoundMediaType;
    mp_state->audioTrackIDs[0] = trackId;
    mp_state->audioTrackIDCount = 1;
    const int32_t described = qelsim::qtsim::SetSoundFormat(
        m_manager.Get(), trackId, {GetChannelCount(), m_bytesPerSample, true});
    if (described != 0) Unable("describe the sound data source", described);
}

// Fixes the route for the whole output: straight into the movie during an audio pass, otherwise
// through the state's buffer. A null state raises here, which is why the methods that follow use
// mp_state without testing it.
void AudioMixdownExportQuickTime::BeginOutput(const audioVitals_t& vitals) {
    if (mp_state == nullptr) Unable("write without an export state", 0);
    m_toMovie = mp_state->audioPassActive;
    const int32_t channels = vitals.numChannels;
    if (m_toMovie) {
        // Must agree with the channel count that AddToMovie interleaves per track, or the
        // described format would not match the samples.
        const int32_t perTrack = m_directOut ? 1 : channels;
        for (int32_t t = 0; t < mp_state->audioTrackIDCount; ++t) {
            const int32_t result = qelsim::qtsim::SetSoundFormat(
                m_manager.Get(), mp_state->audioTrackIDs[t],
                {perTrack, vitals.bytesPerSample, true});
            if (result != 0) Unable("describe the sound track", result);
        }
    } else if (mp_state->audioTrackIDCount > 0) {
        qelsim::qtsim::SetSoundFormat(m_manager.Get(), mp_state->audioTrackIDs[0],
                                      {channels, vitals.bytesPerSample, true});
    }
}

// On the buffer route a chunk may come only when the track's buffer has been emptied, because
// FillBuffer stores one chunk at a time. The movie route keeps nothing waiting and is ready at
// once.
bool AudioMixdownExportQuickTime::ReadyForChunk() {
    if (m_toMovie || mp_state->audioTrackIDCount == 0) return true;
    return mp_state->GetDataSize(mp_state->audioTrackIDs[0]) == 0;
}

// Stores the chunk channel after channel and delivers it when the last one arrives. Channels have
// to come in ascending order from 0, since channel 0 sets the size the others are held to and the
// last one triggers delivery.
void AudioMixdownExportQuickTime::WriteChannel(const audioVitals_t& vitals, int32_t,
                                               int32_t channel, char* data, int32_t byteCount) {
    const int32_t channels = vitals.numChannels;
    if (channel == 0) {
        m_channelBytes = byteCount;
        m_channels.resize(static_cast<size_t>(byteCount) * static_cast<size_t>(channels));
    }
    // Keeps the copy below inside m_channels, which was sized from channel 0's byte count.
    if (byteCount != m_channelBytes || channel < 0 || channel >= channels) {
        Unable("take a channel of another size", byteCount);
    }
    // With 4096 bytes a channel, channel 1 starts at byte 4096. Each channel fills its whole part,
    // so the buffer needs no clearing between chunks.
    std::memcpy(m_channels.data() + static_cast<size_t>(channel) * byteCount, data, byteCount);
    if (channel != channels - 1) return;
    const int32_t samples = byteCount / vitals.bytesPerSample;
    if (m_toMovie) {
        AddToMovie(vitals, samples);
    } else {
        FillBuffer(vitals, samples);
    }
    // Counts whole chunks, not channels, and is reached only after delivery; a failure raises
    // before it.
    ++mp_state->audioProgressCounter;
}

namespace {

// The channels [first, first + count) of a chunk held channel after channel,
// interleaved into out.
void Interleave(const std::vector<char>& channels, int32_t first, int32_t count, int32_t samples,
                int32_t bytesPerSample, std::vector<char>& out) {
    out.resize(static_cast<size_t>(samples) * count * bytesPerSample);
    const size_t channelBytes = static_cast<size_t>(samples) * bytesPerSample;
    for (int32_t c = 0; c < count; ++c) {
        // Within the source a channel is one unbroken run of channelBytes, so first + c selects it
        // directly.
        const char* in = channels.data() + (first + c) * channelBytes;
        for (int32_t k = 0; k < samples; ++k) {
            // With count 2 and 2 bytes a sample, sample 5 of the second channel lands at byte (5 *
            // 2 + 1) * 2 = 22.
            std::memcpy(out.data() + (static_cast<size_t>(k) * count + c) * bytesPerSample,
                        in + static_cast<size_t>(k) * bytesPerSample, bytesPerSample);
        }
    }
}

}  // namespace

void AudioMixdownExportQuickTime::AddToMovie(const audioVitals_t& vitals, int32_t samples) {
    const int32_t channels = vitals.numChannels;
    const int32_t tracks = mp_state->audioTrackIDCount;
    const int32_t perTrack = m_directOut ? 1 : channels;
    for (int32_t t = 0; t < tracks; ++t) {
        // In direct out, track t takes channel t, starting again at 0 when there are more tracks
        // than channels: 4 tracks over 2 channels take 0, 1, 0, 1. The max keeps the modulo from
        // dividing by zero.
        const int32_t first = m_directOut ? t % std::max(1, channels) : 0;
        Interleave(m_channels, first, perTrack, samples, vitals.bytesPerSample, m_interleaved);
        const char* bytes = m_interleaved.data();
        const int32_t result = m_manager->AddMediaSample(
            mp_state->audioTrackIDs[t], &bytes, 0, static_cast<int32_t>(m_interleaved.size()), 1,
            samples, 0, nullptr);
        if (result != 0) Unable("add the sound samples to the movie", result);
    }
}

// Without a registered track the chunk has nowhere to go and is dropped.
void AudioMixdownExportQuickTime::FillBuffer(const audioVitals_t& vitals, int32_t samples) {
    if (mp_state->audioTrackIDCount == 0) return;
    const int32_t track = mp_state->audioTrackIDs[0];
    Interleave(m_channels, 0, vitals.numChannels, samples, vitals.bytesPerSample, m_interleaved);
    const auto size = static_cast<int32_t>(m_interleaved.size());
    // The buffer must exist at the chunk's size before GetBuffer's result is written to.
    if (!mp_state->MakeBuffer(size, track)) Unable("buffer the sound samples", size);
    std::memcpy(mp_state->GetBuffer(track), m_interleaved.data(), m_interleaved.size());
    // Set after the copy, because a size other than 0 is what makes ReadyForChunk hold back the
    // next chunk.
    mp_state->SetDataSize(size, track);
}

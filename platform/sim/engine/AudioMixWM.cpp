// The Windows Media export's audio mix writer, and the track groups' own audio mix modes.

#include <map>
#include <mutex>
#include <vector>

#include "engine/AudioMixdownWindowsMedia.h"
#include "engine/TrackGroupAudioMode.h"
#include "qelsim/AudioMode.h"
#include "qelsim/Sim.h"

#include "EngineState.h"
#include "Log.h"

using qelsim::engine::Log;

namespace {

// Collects a chunk's channels, which arrive one call at a time, into a single interleaved buffer
// and passes it to the sink once the last channel is in. The sink is held as a bare pointer and
// never released here, so it must outlive the writer.
class WMAudioMixWriter : public AudioExportMixWriter {
public:
    WMAudioMixWriter(ATrackGroup* group, int32_t start, int32_t stop, int32_t rate, int32_t bytes,
                     const int32_t* inputs, Qel_WMExportInterface* sink,
                     const AudioMixdownFormat_t& format, bool enabledOnly, bool keepDisabled)
        : AudioExportMixWriter(group, start, stop, nullptr, rate, bytes, format, enabledOnly,
                               keepDisabled),
          mp_sink(sink),
          m_rate(rate),
          m_bytes(bytes) {
        // The input list has no count and is read up to kWMInputListEnd; a null list is taken as
        // empty. The loop drops the end mark.
        for (const int32_t* i = inputs; i != nullptr && *i != kWMInputListEnd; ++i)
            m_inputs.push_back(*i);
        // WriteSample gets a bare pointer without a length, so the copy needs its own end mark,
        // even when it holds no inputs.
        m_inputs.push_back(kWMInputListEnd);
    }

private:
    void BeginOutput(const audioVitals_t& vitals) override { m_channels = vitals.numChannels; }
    int32_t ChunkSamples() override { return kWMAudioBufferSamples; }
    bool ReadyForChunk() override { return true; }
    void WriteChannel(const audioVitals_t&, int32_t first, int32_t channel, char* data,
                      int32_t bytes) override {
        const int32_t samples = bytes / m_bytes;
        // Channel 0 opens a new chunk and sizes the buffer for all channels, so it has to arrive
        // first: 100 samples of 2 channels at 2 bytes take 400 bytes.
        if (channel == 0) m_interleaved.assign(size_t(samples) * m_channels * m_bytes, 0);
        for (int32_t k = 0; k < samples; ++k) {
            for (int32_t b = 0; b < m_bytes; ++b) {
                // With 2 channels of 2 bytes, sample 3 of channel 1 starts at byte (3 * 2 + 1) * 2
                // = 14.
                m_interleaved[(size_t(k) * m_channels + channel) * m_bytes + b] =
                    data[k * m_bytes + b];
            }
        }
        if (channel + 1 < m_channels) return;
        // The sink's time is in units of 100 ns: sample 24000 at 48000 Hz gives 5000000, half a
        // second. The product is formed in 64 bits because 32 signed bits would overflow after 214
        // samples.
        const uint64_t time = uint64_t(first) * 10000000ull / uint64_t(m_rate);
        mp_sink->WriteSample(m_interleaved.data(), uint32_t(m_interleaved.size()), m_inputs.data(),
                             time, false);
    }
    void EndOutput() override {}

    Qel_WMExportInterface* mp_sink;
    int32_t m_rate;
    int32_t m_bytes;
    int32_t m_channels = 0;
    std::vector<int32_t> m_inputs;
    std::vector<char> m_interleaved;
};

}  // namespace

AudioExportMixWriter* AudioMixdownExportWindowsMedia(
    void*, ATrackGroup* trackGroup, int32_t fileType, int32_t start, int32_t stop, uint8_t mixFlag,
    int32_t sampleRate, int32_t bytesPerSample, const int32_t* inputs, Qel_WMExportInterface* sink,
    const AudioMixdownFormat_t& format, bool enabledTracksOnly, bool keepDisabledAudio,
    uint8_t offsetsFlag) {
    Log("AudioMixdownExportWindowsMedia(type=%d,%d,%d,mix=%d,rate=%d,bytes=%d,kind=%d,%d,%d,%d)",
        fileType, start, stop, mixFlag, sampleRate, bytesPerSample, format.m_kind,
        enabledTracksOnly ? 1 : 0, keepDisabledAudio ? 1 : 0, offsetsFlag);
    // Null tells the caller that no writer was made; nothing has been allocated at this point.
    if (trackGroup == nullptr || sink == nullptr) return nullptr;
    if (qelsim::engine::State().mixdownWriterUnavailable) return nullptr;
    return new WMAudioMixWriter(trackGroup, start, stop, sampleRate, bytesPerSample, inputs, sink,
                                format, enabledTracksOnly, keepDisabledAudio);
}

// --- the track groups' audio mix modes ---------------------------------------------------

namespace {

struct AudioModes {
    std::mutex mutex;
    std::map<const ATrackGroup*, int32_t> modes;
};

AudioModes& Modes() {
    static auto* modes = new AudioModes;  // never destroyed: groups may outlive it at exit
    return *modes;
}

qelsim::ResetRegistrar g_resetModes([] {
    std::lock_guard lock(Modes().mutex);
    Modes().modes.clear();
});

}  // namespace

int32_t GetTrackGroupAudioMixMode(const ATrackGroup* trackGroup) {
    std::lock_guard lock(Modes().mutex);
    // Looked up with find, since operator[] would add an entry for each group merely asked about.
    // A group without an entry reads as mode 0.
    const auto found = Modes().modes.find(trackGroup);
    return found == Modes().modes.end() ? 0 : found->second;
}

void qelsim::SetTrackGroupAudioMixMode(const ATrackGroup* trackGroup, int32_t mode) {
    std::lock_guard lock(Modes().mutex);
    Modes().modes[trackGroup] = mode;
}

#pragma once

// Probes that tests hand to the engine's players in place of an exporter's own
// objects: a progress object that can cancel, an audio exporter and an ANC
// strategy that keep what they receive, and a helper that plays a range into
// a list of consumers the way exporters do.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/AConsumer.h"
#include "engine/ANCExportStrategy.h"
#include "engine/ATrackGroup.h"
#include "engine/GenAudioExporter.h"
#include "engine/IExportProgress.h"
#include "engine/PrecomputeChooser.h"

namespace qeltest {

// Answers IsAborted true once SetProgress reported `abortAt` or more (never
// when negative); keeps every SetProgress.
class RecordingProgress : public IExportProgress {
public:
    explicit RecordingProgress(int64_t abortAt = -1) : m_abortAt(abortAt) {}
    bool IsAborted() override { return m_abortAt >= 0 && m_current >= m_abortAt; }
    void SetProgress(int64_t current, int64_t total) override {
        m_current = current;
        calls.emplace_back(current, total);
    }
    std::vector<std::pair<int64_t, int64_t>> calls;

private:
    int64_t m_abortAt;
    int64_t m_current = 0;
};

// Keeps the samples of every channel (as signed values) and counts the calls.
class RecordingAudioExporter : public GenAudioExporter {
public:
    explicit RecordingAudioExporter(int32_t chunk = 1600) : m_chunk(chunk) {}
    void SetOutputDetails(const audioVitals_t& vitals) override {
        details = vitals;
        ++detailsCalls;
    }
    void WriteAudioData(const audioVitals_t& vitals, int32_t firstSample, int32_t channel,
                        char* data, int32_t byteCount) override;
    int32_t MaxFifoSizeInSamplesToSet() override { return m_chunk; }
    void AudioDataDone() override { ++doneCalls; }
    bool ShouldContinueProcessingSample() override { return !ready || ready(); }

    std::function<bool()> ready;  // the gate; unset: always ready
    audioVitals_t details;
    int detailsCalls = 0;
    int doneCalls = 0;
    std::vector<std::vector<int32_t>> channels;
    struct Write {
        int32_t firstSample, channel, samples;
    };
    std::vector<Write> writes;

private:
    int32_t m_chunk;
};

// Keeps the frame numbers and elements it is given.
class RecordingANCStrategy : public ANCExportStrategy {
public:
    EditRate_t GetEditRate() override { return 25.0; }
    bool ShouldContinueBufferingANCData(uint32_t& a, uint32_t& b) override {
        a = b = 1;
        return !ready || ready();
    }
    void ProcessANCData(unsigned char* data, uint32_t size, uint32_t frame) override {
        frames.push_back(frame);
        elements.emplace_back(data, data + size);
    }
    int32_t GetSamplesToRead(int32_t n) override { return n; }
    QEL::AttrEssenceDataFormat GetAttrEssenceDataFormat(bool flag) override { return flag ? 4 : 1; }

    std::function<bool()> ready;
    std::vector<uint32_t> frames;
    std::vector<std::vector<uint8_t>> elements;
};

// Plays [start, start + length) of the group into the consumers (null list end
// added here) as an export does: new context, group, range (and, with a
// chooser, the export's player parameters with it), steps to the end, stop,
// dispose. Answers the number of steps; an error of the play leaves after the
// context is stopped and disposed of.
int64_t PlayRange(ATrackGroup* group, std::vector<AConsumer*> consumers, int32_t start,
                  int32_t length, uint32_t flags = 0x100400,
                  const PrecomputeChooser* chooser = nullptr);

}  // namespace qeltest

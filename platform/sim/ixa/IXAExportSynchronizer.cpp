/*
 * Brings the pictures, ANC data and audio of an export together into one sample consumer. Pictures
 * and data are handed on as they arrive, while audio is queued per track and released only up to
 * the edit units completed so far. When there are neither pictures nor data, audio passes straight
 * through and its own amount counts the units. Each completed unit also reports progress and can
 * raise the user's abort. Flush hands over the audio still queued, so it belongs after the last
 * write.
 */
#include "ixa/IXAExportSynchronizer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/XError.h"
#include "ixa/IXAExportTrackInfo.h"
#include "qelsim/Engine.h"

IXAExportSynchronizer::IXAExportSynchronizer(IXA::ISampleConsumer* consumer,
                                             IXAExportTrackInfo* trackInfo,
                                             const std::vector<int32_t>&, int32_t totalLength,
                                             EditRate_t editRate, double audioSamplesPerEditUnit,
                                             int32_t bytesPerSample, IExportProgress* progress,
                                             bool overrideFlag)
    : mp_consumer(consumer),
      mp_trackInfo(trackInfo),
      m_totalLength(totalLength),
      m_editRate(editRate),
      m_samplesPerUnit(audioSamplesPerEditUnit),
      m_bytesPerSample(bytesPerSample),
      mp_progress(progress),
      m_overrideFlag(overrideFlag) {
    // The progress object may be null and is checked where it is used. Zero bytes per sample is
    // accepted, but then ReleaseAudio hands out nothing.
    if (!consumer || !trackInfo || bytesPerSample < 0) {
        +XError("CORE_UNABLE_TO_DO")
             .AddParam("str className", "IXAExportSynchronizer")
             .AddParam("str methodName", "IXAExportSynchronizer")
             .AddParam("int32 unableValue", bytesPerSample);
    }
}

bool IXAExportSynchronizer::Paced() const {
    return mp_trackInfo->HasVideo() || mp_trackInfo->HasData();
}

int64_t IXAExportSynchronizer::AudioTarget(int64_t units) const {
    // Rounds the running total instead of each unit, so the error never builds up: at 1601.6
    // samples per unit, units 1, 2 and 3 end at 1602, 3203 and 4805.
    return std::llround(static_cast<double>(units) * m_samplesPerUnit);
}

void IXAExportSynchronizer::Hand(int32_t trackIndex, const IXA::SampleFormat& format,
                                 int64_t position, uint32_t count, const void* data,
                                 uint32_t size) {
    int32_t result = mp_consumer->WriteSamples(trackIndex, format, position, count, data, size);
    // A negative result from the consumer ends the export with an exception; nothing is retried.
    if (result < 0) {
        throw std::logic_error(
            "NUX call failed: sampleConsumer->WriteSamples (trackIndex, format, position, count, "
            "data, size)");
    }
}

void IXAExportSynchronizer::WriteVideo(const IXA::SampleFormat& format, const void* data,
                                       uint32_t size) {
    Hand(mp_trackInfo->GetVideoTrackIndex(), format, m_videoShift + m_videoCount++, 1, data, size);
    // The picture goes out before its unit is counted, so the audio of a unit follows its picture.
    EditUnitDone();
}

void IXAExportSynchronizer::WriteData(const IXA::SampleFormat& format, const void* data,
                                      uint32_t size) {
    Hand(mp_trackInfo->GetDataTrackIndex(), format, m_dataShift + m_dataCount++, 1, data, size);
    // Pictures count the edit units when there are any; the ANC of a unit comes first.
    if (!mp_trackInfo->HasVideo()) EditUnitDone();
}

void IXAExportSynchronizer::WriteAudio(int32_t trackIndex, int32_t sampleRate, const void* data,
                                       uint32_t size) {
    const bool known = m_audio.count(trackIndex) != 0;
    AudioTrack& track = m_audio[trackIndex];
    // A track met for the first time takes the shift left by SetPlayContext; tracks already known
    // had theirs updated there.
    if (!known) track.shift = m_newAudioShift;
    track.sampleRate = sampleRate;
    const auto* bytes = static_cast<const uint8_t*>(data);
    track.pending.insert(track.pending.end(), bytes, bytes + size);
    if (Paced()) {
        ReleaseAudio(m_units, false);
        return;
    }
    ReleaseAudio(0, true);
    // Without pictures or data, the track furthest ahead decides how many units are done. At
    // 1601.6 samples per unit, 3203 samples handed complete two units, as the third needs 4805.
    int64_t handed = 0;
    for (const auto& [index, t] : m_audio) handed = std::max(handed, t.handed);
    while (m_units < m_totalLength && AudioTarget(m_units + 1) <= handed) EditUnitDone();
}

void IXAExportSynchronizer::ReleaseAudio(int64_t units, bool all) {
    const size_t bytesPerSample = size_t(m_bytesPerSample);
    if (bytesPerSample == 0) return;
    for (auto& [index, track] : m_audio) {
        // Only whole samples are released: 10 bytes at 3 per sample give 3 samples, and the last
        // byte waits for the next write.
        int64_t available = int64_t(track.pending.size() / bytesPerSample);
        // A track can already be past the target, so a negative difference is raised to 0.
        int64_t want = all ? available : std::max<int64_t>(0, AudioTarget(units) - track.handed);
        const int64_t n = std::min(available, want);
        if (n <= 0) continue;
        std::vector<uint8_t> bytes(track.pending.begin(),
                                   track.pending.begin() + n * int64_t(bytesPerSample));
        track.pending.erase(track.pending.begin(),
                            track.pending.begin() + n * int64_t(bytesPerSample));
        IXA::SampleFormat format;
        format.kind = IXA::kSampleKindAudio;
        format.sampleRate = track.sampleRate;
        format.bytesPerSample = m_bytesPerSample;
        Hand(index, format, track.shift + track.handed, uint32_t(n), bytes.data(),
             uint32_t(bytes.size()));
        track.handed += n;
    }
}

void IXAExportSynchronizer::EditUnitDone() {
    // The unit is counted before the release, so the target includes the unit just finished. The
    // abort is checked last, after that audio has gone out.
    ++m_units;
    ReleaseAudio(m_units, false);
    if (!mp_progress) return;
    mp_progress->SetProgress(m_units, m_totalLength);
    if (mp_progress->IsAborted()) +XError("BASE_USER_ABORT");
}

void IXAExportSynchronizer::AudioDone() {
    // Audio beyond the finished units stays queued for later pictures or for Flush.
    if (Paced()) ReleaseAudio(m_units, false);
}

bool IXAExportSynchronizer::AudioMayContinue() const {
    if (!Paced()) return true;
    // Audio may run a few edit units ahead of the pictures, no more.
    const size_t limit = size_t(std::ceil(4 * m_samplesPerUnit)) * size_t(m_bytesPerSample);
    // A single track over the limit is enough to pause. At 1601.6 samples per unit and 2 bytes
    // each, the limit is 6407 samples, or 12814 bytes.
    for (const auto& [index, track] : m_audio) {
        if (track.pending.size() > limit) return false;
    }
    return true;
}

void IXAExportSynchronizer::SetPlayContext(APlayContext* play, int64_t startOffsetMicroseconds) {
    qelsim::RecordEngineCall("IXAExportSynchronizer::SetPlayContext(" +
                             std::string(play ? "play" : "null") + "," +
                             std::to_string(startOffsetMicroseconds) + ")");
    mp_play = play;
    m_startOffsetMicroseconds = startOffsetMicroseconds;
    // The offset was truncated to whole microseconds: the nearest edit unit is the range's start.
    const int64_t start =
        std::llround(static_cast<double>(startOffsetMicroseconds) * m_editRate / 1'000'000.0);
    // Counts already reached are subtracted so that the next picture lands on the start: at 25
    // units per second, an offset of 2000000 gives 50, and with 3 pictures written the shift is
    // 47.
    m_videoShift = start - m_videoCount;
    m_dataShift = start - m_dataCount;
    const int64_t firstSample = AudioTarget(start);
    // For tracks that appear later, whose handed count starts at 0: the sample at the current
    // unit's target then falls on the start.
    m_newAudioShift = firstSample - AudioTarget(m_units);
    for (auto& [index, track] : m_audio) track.shift = firstSample - track.handed;
}

void IXAExportSynchronizer::WaitForExporterToComplete() {
    if (Paced()) ReleaseAudio(m_units, false);
}

void IXAExportSynchronizer::Flush() {
    qelsim::RecordEngineCall("IXAExportSynchronizer::Flush()");
    // Releases every whole sample left, whatever the target, without counting units or reporting
    // progress.
    ReleaseAudio(0, true);
    m_flushed = true;
}

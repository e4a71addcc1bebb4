/*
 * Collects sound that arrives one channel at a time and hands it out as interleaved stereo
 * records. The cache maps a pair number to a buffer made on first use, and each buffer holds a
 * left and a right side of fixed size. Data is appended at a side's fill and taken from its front,
 * with the rest moved down. Bytes past the fill stay zero, which is what pads a short or missing
 * side with silence. Setup must come first, as it gives the sizes for new buffers.
 */
#include "ImportExport/RydExport/RydAudioCache.h"

#include <algorithm>
#include <cstring>

#include "core/XError.h"

namespace {

constexpr uint32_t kSecondsPerSide = 20;

}  // namespace

// Each side gets its full 20 seconds at once: 48000 Hz with 3 bytes per sample makes 2,880,000
// bytes. The sample size is at least 1 because a step of 0 would never end the interleave loop.
RydAudioCacheStereoBuffer::RydAudioCacheStereoBuffer(uint32_t bytesPerSample, uint32_t sampleRate,
                                                     bool mono)
    : m_capacity(uint64_t(sampleRate) * bytesPerSample * kSecondsPerSide),
      m_sampleSize(std::max<uint32_t>(bytesPerSample, 1)),  // the interleave steps by it
      m_mono(mono ? 1 : 0) {
    m_left.bytes.assign(m_capacity, 0);
    m_right.bytes.assign(m_capacity, 0);
}

void RydAudioCacheStereoBuffer::AddData(int32_t side, const uint8_t* data, uint64_t bytes) {
    if (side != 0 && side != 1) return;
    Side& s = side == 0 ? m_left : m_right;
    // The fill never passes the capacity, so the subtraction cannot wrap. The raise comes before
    // the copy and leaves the side as it was.
    if (bytes > m_capacity - s.fill) +XError("Audio Buffer for RYD Export needs to be bigger.");
    if (bytes != 0) std::memcpy(s.bytes.data() + s.fill, data, bytes);
    s.fill += bytes;
}

bool RydAudioCacheStereoBuffer::HasEnoughData(uint64_t n) const {
    // A mono pair is filled on the left only, so its right side is not waited for.
    return m_left.fill >= n && (m_mono != 0 || m_right.fill >= n);
}

uint64_t RydAudioCacheStereoBuffer::GetFill() const { return std::max(m_left.fill, m_right.fill); }

void RydAudioCacheStereoBuffer::CheckRoom(const MEMBUF& record, uint64_t n) const {
    if (record.capacity < 2 * n) {
        +XError(
            "Error in RydAudioCacheStereoBuffer::RetrieveData. The MEMBUF is too small for the "
            "amount of data being requested.");
    }
}

void RydAudioCacheStereoBuffer::RetrieveData(uint64_t n, MEMBUF& record) {
    if (!HasEnoughData(n)) {
        +XError(
            "Error in RydAudioCacheStereoBuffer::RetrieveData. More data than exists in the "
            "buffer is being requested.");
    }
    CheckRoom(record, n);
    Interleave(n, record);
}

void RydAudioCacheStereoBuffer::RetrieveAll(MEMBUF& record) {
    // The longer side sets the length, so the last record loses nothing and the shorter side ends
    // in silence.
    const uint64_t n = GetFill();
    CheckRoom(record, n);
    Interleave(n, record);
    // The shorter side's bytes went out with the rest.
    Consume(m_left, m_left.fill);
    Consume(m_right, m_right.fill);
}

// Takes one sample from each side in turn: n = 6 with 3-byte samples gives left 0-2, right 0-2,
// left 3-5, right 3-5 and a length of 12. The caller has checked the room.
void RydAudioCacheStereoBuffer::Interleave(uint64_t n, MEMBUF& record) {
    uint8_t* out = record.data;
    // A side shorter than n reads silence past its fill: the block is zero there.
    for (uint64_t at = 0; at < n; at += m_sampleSize) {
        const uint64_t step = std::min<uint64_t>(m_sampleSize, n - at);
        std::memcpy(out, m_left.bytes.data() + at, step);
        std::memcpy(out + step, m_right.bytes.data() + at, step);
        out += 2 * step;
    }
    // A side with less than n is left alone here, since Consume needs n to be no more than the
    // fill.
    if (m_left.fill >= n) Consume(m_left, n);
    if (m_right.fill >= n) Consume(m_right, n);
    record.length = uint32_t(2 * n);
}

void RydAudioCacheStereoBuffer::Consume(Side& side, uint64_t n) {
    const uint64_t rest = side.fill - n;
    // The ranges may overlap, hence memmove. Zeroing the freed tail afterwards keeps the rule that
    // Interleave relies on.
    std::memmove(side.bytes.data(), side.bytes.data() + n, rest);
    std::fill(side.bytes.begin() + ptrdiff_t(rest), side.bytes.begin() + ptrdiff_t(side.fill), 0);
    side.fill = rest;
}

void RydAudioCache::Setup(uint32_t bytesPerSample, uint32_t channelCount, uint32_t sampleRate) {
    m_bytesPerSample = bytesPerSample;
    m_channelCount = channelCount;
    m_sampleRate = sampleRate;
    // Existing buffers were sized for the old format, so they go, along with any sound still in
    // them.
    m_pairs.clear();
}

RydAudioCacheStereoBuffer& RydAudioCache::Pair(int32_t pair) {
    auto it = m_pairs.find(pair);
    if (it == m_pairs.end()) {
        // Pairs count from 1, and the last one is mono when the channel count is odd: with 5
        // channels, (5 - 1) / 2 + 1 = 3, so pairs 1 and 2 are stereo and 3 is mono.
        const bool mono = m_channelCount % 2 == 1 && uint32_t(pair) == (m_channelCount - 1) / 2 + 1;
        it = m_pairs.try_emplace(pair, m_bytesPerSample, m_sampleRate, mono).first;
    }
    return it->second;
}

void RydAudioCache::AddData(int32_t pair, int32_t side, const uint8_t* data, uint64_t bytes) {
    Pair(pair).AddData(side, data, bytes);
}

bool RydAudioCache::HasEnoughData(int32_t pair, uint64_t n) const {
    // Looks up without creating, so asking about an unknown pair allocates nothing and gives
    // false, even for n = 0.
    const auto it = m_pairs.find(pair);
    return it != m_pairs.end() && it->second.HasEnoughData(n);
}

void RydAudioCache::RetrieveData(int32_t pair, uint64_t n, MEMBUF& record) {
    Pair(pair).RetrieveData(n, record);
}

void RydAudioCache::RetrieveAll(int32_t pair, MEMBUF& record) { Pair(pair).RetrieveAll(record); }

uint64_t RydAudioCache::GetFill(int32_t pair) const {
    const auto it = m_pairs.find(pair);
    return it != m_pairs.end() ? it->second.GetFill() : 0;
}

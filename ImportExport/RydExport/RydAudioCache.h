#pragma once

// The RYD export's audio cache. The engine delivers audio one channel at a
// time; the file manager takes each stereo pair as one interleaved track. Each
// pair's two channels wait here, each side holding up to 20 seconds, until
// both have a block to interleave.

#include <cstdint>
#include <map>
#include <vector>

#include "filemgr/FileMgr.h"

class RydAudioCacheStereoBuffer {
public:
    // Each side holds sampleRate x bytesPerSample x 20 bytes. A mono pair's
    // right side stays silent.
    RydAudioCacheStereoBuffer(uint32_t bytesPerSample, uint32_t sampleRate, bool mono);

    // Appends to side 0 (left) or 1 (right); raises "Audio Buffer for RYD
    // Export needs to be bigger." (and keeps nothing) past the side's capacity.
    void AddData(int32_t side, const uint8_t* data, uint64_t bytes);
    // Both sides (the left only, for a mono pair) hold at least n bytes.
    bool HasEnoughData(uint64_t n) const;
    // n bytes of each side, interleaved sample by sample into the record.
    void RetrieveData(uint64_t n, MEMBUF& record);
    // Everything held, the shorter side padded with silence; empties both sides.
    void RetrieveAll(MEMBUF& record);
    // The larger side's fill.
    uint64_t GetFill() const;

private:
    struct Side {
        std::vector<uint8_t> bytes;  // capacity bytes, zero past the fill
        uint64_t fill = 0;
    };

    void CheckRoom(const MEMBUF& record, uint64_t n) const;
    void Interleave(uint64_t n, MEMBUF& record);
    static void Consume(Side& side, uint64_t n);

    Side m_left;
    Side m_right;
    uint64_t m_capacity;
    uint32_t m_sampleSize;
    uint8_t m_mono;
};

class RydAudioCache {
public:
    void Setup(uint32_t bytesPerSample, uint32_t channelCount, uint32_t sampleRate);

    // The pair's buffer is made on first use (mono when it is the last pair of
    // an odd channel count). Sides other than 0 and 1 are ignored.
    void AddData(int32_t pair, int32_t side, const uint8_t* data, uint64_t bytes);
    bool HasEnoughData(int32_t pair, uint64_t n) const;
    // Raise when the pair lacks the data or the record is too small: see
    // RydAudioCacheStereoBuffer. A pair never used holds nothing.
    void RetrieveData(int32_t pair, uint64_t n, MEMBUF& record);
    void RetrieveAll(int32_t pair, MEMBUF& record);
    uint64_t GetFill(int32_t pair) const;

private:
    RydAudioCacheStereoBuffer& Pair(int32_t pair);

    std::map<int32_t, RydAudioCacheStereoBuffer> m_pairs;
    uint32_t m_bytesPerSample = 0;
    uint32_t m_channelCount = 0;
    uint32_t m_sampleRate = 0;
};

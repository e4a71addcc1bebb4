// The generated sound: a sine tone per source and channel, its least
// significant bit carrying where each sample comes from.

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "qelsim/Media.h"

namespace qelsim {
namespace {

// The code in the least significant bits: one 64-bit word per aligned block
// of 64 samples, bit k in sample k of the block: channel (bits 0-7), source id
// (8-23), block number (24-63).
constexpr int kBlock = 64;
constexpr int kMaxChannel = 255;

// Frequencies are multiples of 1/32 Hz, so the phase is computed exactly in
// integers whatever the index.
constexpr int64_t kFrequencySteps = 32;

int64_t FrequencyIn32ndHz(uint32_t sourceId, int32_t channel) {
    return 8000 * int64_t(channel + 1) + 1000 * int64_t(sourceId % 8);
}

uint64_t BlockWord(uint32_t sourceId, int32_t channel, int64_t block) {
    return uint64_t(channel & 0xFF) | (uint64_t(sourceId & 0xFFFF) << 8) | (uint64_t(block) << 24);
}

void CheckTone(int32_t channel, int32_t sampleRate, int32_t bytesPerSample) {
    if (channel < 0 || channel > kMaxChannel) throw std::out_of_range("tone: channel");
    if (sampleRate <= 0) throw std::invalid_argument("tone: sample rate");
    if (bytesPerSample < 2 || bytesPerSample > 4) throw std::invalid_argument("tone: sample size");
}

int32_t SampleUnchecked(uint32_t sourceId, int32_t channel, int64_t index, int32_t sampleRate,
                        int32_t bytesPerSample) {
    const int64_t period = kFrequencySteps * sampleRate;  // steps of one second
    const int64_t cycles = (FrequencyIn32ndHz(sourceId, channel) * (index % period)) % period;
    const double phase = 2 * std::numbers::pi * double(cycles) / double(period);
    const double fullScale = double((int64_t(1) << (8 * bytesPerSample - 1)) - 1);
    const auto value = int32_t(std::lround(fullScale / 4 * std::sin(phase)));
    const int bit = int((BlockWord(sourceId, channel, index / kBlock) >> (index % kBlock)) & 1);
    return (value & ~1) | bit;
}

}  // namespace

double ToneFrequency(uint32_t sourceId, int32_t channel) {
    return double(FrequencyIn32ndHz(sourceId, channel)) / kFrequencySteps;
}

int32_t ToneSample(uint32_t sourceId, int32_t channel, int64_t index, int32_t sampleRate,
                   int32_t bytesPerSample) {
    CheckTone(channel, sampleRate, bytesPerSample);
    if (index < 0) throw std::out_of_range("tone: negative sample index");
    return SampleUnchecked(sourceId, channel, index, sampleRate, bytesPerSample);
}

void RenderAudio(uint32_t sourceId, int32_t channel, int64_t first, int32_t count,
                 int32_t sampleRate, int32_t bytesPerSample, uint8_t* out) {
    CheckTone(channel, sampleRate, bytesPerSample);
    if (first < 0 || count < 0) throw std::out_of_range("tone: negative range");
    for (int32_t i = 0; i < count; ++i) {
        const auto v =
            uint32_t(SampleUnchecked(sourceId, channel, first + i, sampleRate, bytesPerSample));
        for (int32_t b = 0; b < bytesPerSample; ++b) *out++ = uint8_t(v >> (8 * b));
    }
}

std::optional<ToneOrigin> LocateTone(const int32_t* samples, size_t count, int32_t sampleRate,
                                     int32_t bytesPerSample) {
    if (!samples || count < 2 * kBlock || sampleRate <= 0 || bytesPerSample < 2 ||
        bytesPerSample > 4) {
        return std::nullopt;
    }
    // Some block of 64 samples starts within the first 64: try each start.
    for (int offset = 0; offset < kBlock; ++offset) {
        uint64_t word = 0;
        for (int k = 0; k < kBlock; ++k) word |= uint64_t(samples[offset + k] & 1) << k;
        const ToneOrigin origin{uint32_t((word >> 8) & 0xFFFF), int32_t(word & 0xFF),
                                int64_t(word >> 24) * kBlock - offset};
        if (origin.first < 0) continue;
        bool all = true;
        for (size_t i = 0; i < count && all; ++i) {
            all = samples[i] == SampleUnchecked(origin.sourceId, origin.channel,
                                                origin.first + int64_t(i), sampleRate,
                                                bytesPerSample);
        }
        if (all) return origin;
    }
    return std::nullopt;
}

}  // namespace qelsim

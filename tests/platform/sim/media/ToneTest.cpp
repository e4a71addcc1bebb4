/*
 * Checks generated tone audio by a round trip: RenderAudio writes bytes, Decode turns them back
 * into signed samples, and LocateTone must recover the origin from a run of them. ToneSample is
 * the reference that each rendered sample is compared with. The remaining tests cover pitch and
 * the inputs that are refused.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"

namespace {

std::vector<int32_t> Decode(const std::vector<uint8_t>& bytes, int32_t bytesPerSample) {
    std::vector<int32_t> out;
    // Trailing bytes that do not fill a whole sample are ignored.
    for (size_t i = 0; i + size_t(bytesPerSample) <= bytes.size(); i += size_t(bytesPerSample)) {
        uint32_t v = 0;
        for (int32_t b = 0; b < bytesPerSample; ++b) v |= uint32_t(bytes[i + size_t(b)]) << (8 * b);
        const int shift = 32 - 8 * bytesPerSample;
        // The 24-bit bytes FE FF FF give v = 0x00FFFFFE; shifting up and back by 8 yields -2.
        out.push_back(int32_t(v << shift) >> shift);  // sign-extend
    }
    return out;
}

class ToneSizes : public testing::TestWithParam<int32_t> {};

TEST_P(ToneSizes, RendersLittleEndianSamplesThatLocateTheirOrigin) {
    const int32_t size = GetParam();
    const int64_t first = 48000 * 3600 + 17;  // an hour in
    std::vector<uint8_t> bytes(size_t(2000 * size));
    qelsim::RenderAudio(4, 3, first, 2000, 48000, size, bytes.data());
    const std::vector<int32_t> samples = Decode(bytes, size);

    // For 16 bits this is 2^13 = 8192, a quarter of the full scale of 32768.
    const double quarter = std::ldexp(1.0, 8 * size - 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], qelsim::ToneSample(4, 3, first + int64_t(i), 48000, size));
        ASSERT_LE(std::abs(double(samples[i])), quarter + 1);
    }
    // The run starts 500 samples into the buffer, so the expected position moves by 500 too.
    const auto origin = qelsim::LocateTone(samples.data() + 500, 300, 48000, size);
    EXPECT_EQ(origin, (qelsim::ToneOrigin{4, 3, first + 500}));
}

INSTANTIATE_TEST_SUITE_P(Bits, ToneSizes, testing::Values(2, 3, 4),
                         [](const auto& info) { return std::to_string(info.param * 8) + "Bits"; });

TEST(Tone, HasTheStatedFrequencyPerChannel) {
    // Count rising zero crossings over one second.
    for (int32_t channel : {0, 1, 7}) {
        std::vector<uint8_t> bytes(48000 * 2);
        qelsim::RenderAudio(2, channel, 0, 48000, 48000, 2, bytes.data());
        const auto s = Decode(bytes, 2);
        int crossings = 0;
        for (size_t i = 1; i < s.size(); ++i) crossings += (s[i - 1] < 0 && s[i] >= 0) ? 1 : 0;
        // The tolerance of 1 is needed because a tone of 562.5 Hz cannot cross a whole number of
        // times in one second.
        EXPECT_NEAR(crossings, qelsim::ToneFrequency(2, channel), 1.0) << channel;
    }
    EXPECT_DOUBLE_EQ(qelsim::ToneFrequency(2, 1), 562.5);
}

TEST(LocateTone, RefusesRunsThatAreNotExactConsecutiveToneSamples) {
    std::vector<uint8_t> bytes(400 * 3);
    qelsim::RenderAudio(1, 0, 96000, 400, 48000, 3, bytes.data());
    std::vector<int32_t> s = Decode(bytes, 3);

    EXPECT_EQ(qelsim::LocateTone(s.data(), 127, 48000, 3), std::nullopt);       // too short
    EXPECT_EQ(qelsim::LocateTone(s.data(), s.size(), 44100, 3), std::nullopt);  // another rate

    std::vector<int32_t> dropped = s;
    // Samples after the gap sit one position early, so no single origin fits both halves.
    dropped.erase(dropped.begin() + 200);  // one sample lost
    EXPECT_EQ(qelsim::LocateTone(dropped.data(), dropped.size(), 48000, 3), std::nullopt);

    s[300] += 2;  // one sample changed
    EXPECT_EQ(qelsim::LocateTone(s.data(), s.size(), 48000, 3), std::nullopt);
}

TEST(ToneSample, RefusesWhatItCannotMake) {
    EXPECT_THROW(qelsim::ToneSample(0, 0, -1, 48000, 2), std::out_of_range);
    EXPECT_THROW(qelsim::ToneSample(0, 256, 0, 48000, 2), std::out_of_range);
    EXPECT_THROW(qelsim::ToneSample(0, 0, 0, 48000, 1), std::invalid_argument);
    EXPECT_THROW(qelsim::ToneSample(0, 0, 0, 0, 2), std::invalid_argument);
}

}  // namespace

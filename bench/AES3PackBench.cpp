// Packing one D-10 frame of sound (eight channels of 1920 24-bit samples at
// 25 frames a second) into its AES3 element, beside a plain interleave of the
// same samples into 32-bit words. ratio_to_interleave < 1: slower than the
// interleave; the aim is at least 0.5 (the element also computes the parity
// and the channel-status bit of every subframe).
//
//   build/release/bench/bench_AES3PackBench

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/XdcamExport/NvMxfD10Encode.h"
#include "PeerRatio.h"

namespace {

namespace mxf = NvGenericXDCAM_MXF;

constexpr uint32_t kChannels = 8;
constexpr uint32_t kSamples = 1920;
constexpr uint32_t kBytesPerSample = 3;

NvMxfComposition Composition() {
    NvMxfComposition c;
    c.SetEditRate(ER_25);
    c.SetVideoFormat(mxf::ksVideoFormat_IMX50);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_AES3);
    c.SetAudioChannelCount(kChannels);
    c.SetAudioQuantization(mxf::AUDIO_QUANTIZATION_24);
    c.SetDuration(1);
    return c;
}

std::vector<std::unique_ptr<mxf::BufferImp>> Channels() {
    std::vector<std::unique_ptr<mxf::BufferImp>> channels;
    for (uint32_t c = 0; c < kChannels; ++c) {
        auto b = std::make_unique<mxf::BufferImp>(kSamples * kBytesPerSample);
        for (uint32_t i = 0; i < kSamples * kBytesPerSample; ++i) {
            b->GetData()[i] = uint8_t(i * 7 + c);
        }
        b->SetSize(kSamples * kBytesPerSample);
        channels.push_back(std::move(b));
    }
    return channels;
}

void BM_Frame_interleave(benchmark::State& state) {
    const auto channels = Channels();
    std::vector<uint32_t> out(kSamples * kChannels);
    for (auto _ : state) {
        uint32_t* w = out.data();
        for (uint32_t s = 0; s < kSamples; ++s) {
            for (uint32_t c = 0; c < kChannels; ++c) {
                const uint8_t* p = channels[c]->GetData() + s * kBytesPerSample;
                *w++ = (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) << 4 | c;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Frame_aes3(benchmark::State& state) {
    const NvMxfComposition comp = Composition();
    mxf::D10Encode enc(&comp);
    const auto channels = Channels();
    std::vector<const mxf::Buffer*> pointers;
    for (const auto& c : channels) pointers.push_back(c.get());
    mxf::BufferImp element(65536);
    for (auto _ : state) {
        enc.WriteAES3SoundElement(pointers.data(), kChannels, kSamples, &element, 0);
        benchmark::DoNotOptimize(element.GetData());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_Frame_interleave);
BENCHMARK(BM_Frame_aes3);

}  // namespace

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "interleave"); }

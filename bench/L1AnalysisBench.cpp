// Dolby Vision level-1 analysis of a 3840 x 2160 frame of 16-bit 'BGRA'
// components: per analysis version on one core, the way the export's task
// runs it (the sample converted row by row into the statistics, no image),
// and for comparison the two steps through the down-scaled image (moved,
// never copied) and the whole-frame conversion the analysis's own steps
// take. Then the asynchronous play of 48 such frames through the engine, the
// tasks on one thread per core. No installed tool computes level-1
// metadata, so there is no peer.
//
//   build/release/bench/bench_L1AnalysisBench

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/APlayContext.h"
#include "engine/DolbyVisionAnalysis.h"
#include "engine/GenVideoExpConsumer.h"
#include "engine/NVSVideoSample.h"
#include "qelsim/DeferredTasks.h"
#include "qelsim/Engine.h"
#include "qelsim/FrameSource.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionExportStrategy.h"
#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"
#include "support/SequenceBuilder.h"

namespace {

constexpr int32_t kWidth = 3840, kHeight = 2160;

// PQ-coded content with no structure the statistics could skip.
const std::vector<uint8_t>& FrameBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t(kWidth) * kHeight * 8);
        uint32_t x = 99;
        for (size_t i = 0; i < b.size(); i += 2) {
            x = x * 1664525u + 1013904223u;
            const auto w = uint16_t((i / 2) % 4 == 3 ? 0xFFFF : (x >> 16) % 50000);
            b[i] = uint8_t(w);
            b[i + 1] = uint8_t(w >> 8);
        }
        return b;
    }();
    return bytes;
}

NVS::UncompressedFormat Format() {
    NVS::UncompressedFormat f;
    f.componentType = 16;
    f.pixelFormat = 0x42475241;
    f.width = kWidth;
    f.height = kHeight;
    f.rowBytes = kWidth * 8;
    return f;
}

struct Sample {
    NVS::AVideoSample* s = NVS::AVideoSample::New();
    Sample() { s->SetUncompressed(Format(), FrameBytes()); }
    ~Sample() { s->Release(); }
};

const char* EotfOf(int version) { return version == 4 ? "" : "pq"; }
const char* SpaceOf(int version) { return version == 4 ? "" : "bt2020"; }

void Analyse(benchmark::State& state) {
    const int version = int(state.range(0));
    const DolbyVisionL1Analyzer analyzer(version, SpaceOf(version), EotfOf(version));
    Sample sample;
    const NVS::UncompressedFormat format = Format();
    for (auto _ : state) {
        const L1Values v = analyzer.AnalyzeSample(*sample.s, format);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetLabel("version " + std::to_string(version));
}
BENCHMARK(Analyse)->Arg(4)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

void AnalyseDownsampledImage(benchmark::State& state) {
    const DolbyVisionL1Analyzer analyzer(4, "", "");
    Sample sample;
    const NVS::UncompressedFormat format = Format();
    for (auto _ : state) {
        const L1Values v =
            analyzer.AnalyzeDownsampled(ConvertSampleToDownsampledImage(*sample.s, format));
        benchmark::DoNotOptimize(v);
    }
    state.SetLabel("version 4");
}
BENCHMARK(AnalyseDownsampledImage)->Unit(benchmark::kMillisecond);

void AnalyseWholeFrame(benchmark::State& state) {
    const DolbyVisionL1Analyzer analyzer(4, "", "");
    Sample sample;
    const NVS::UncompressedFormat format = Format();
    PlanarImage image;
    for (auto _ : state) {
        ConvertSampleToPlanarImage(*sample.s, image, format);
        double min, mid, max;
        analyzer.AnalyzeFrame(std::move(image), min, mid, max);
        benchmark::DoNotOptimize(max);
        image = PlanarImage();
    }
    state.SetLabel("version 4");
}
BENCHMARK(AnalyseWholeFrame)->Unit(benchmark::kMillisecond);

// 48 frames through the analysis player, the deferred tasks on every core.
void AsyncPlay48(benchmark::State& state) {
    constexpr int32_t kFrames = 48;
    qeltest::SequenceBuilder builder(ER_24);
    builder.SetRaster(kWidth, kHeight, 1);
    builder.Video(1).Clip(builder.VideoMedia(kFrames), 0, kFrames);
    qeltest::Sequence sequence = builder.Build();
    qelsim::SetFrameSource([](int64_t, const qelsim::PictureLayout&, uint8_t* out) {
        std::memcpy(out, FrameBytes().data(), FrameBytes().size());
    });
    // A few frames more in flight than cores keep every core busy; each
    // frame holds 66 MB.
    const int32_t cores = std::max(1, int32_t(std::thread::hardware_concurrency()));
    qelsim::SetDeferredTaskMode(qelsim::DeferredTaskMode::Threads, cores, cores + 2);
    DolbyVisionExportStrategy::SetUseAsyncExecution(true);
    for (auto _ : state) {
        DolbyVisionExportStrategy strategy(nullptr, nullptr);
        videoVitals_t vitals;
        vitals.width = kWidth;
        vitals.fieldHeight = kHeight;
        vitals.fieldCount = 1;
        qelsim::Owned<AConsumer> consumer(GenVideoExpConsumer::New(
            NewTrackLabel(1, 1), vitals, &strategy, false, false, nullptr));
        AConsumer* consumers[] = {consumer.get(), nullptr};
        DolbyVision::AnalysisPlayer* player =
            DolbyVision::AnalysisPlayer::New(nullptr, consumers, 1.0);
        APlayContext* play = player->GetPlayContext();
        play->SetTrackGroup(sequence);
        play->SetPlayRange(0, kFrames, 0x100400, 100);
        while (play->Step() != APlayContext::kPlayEnded) {
        }
        if (player->GetAnalysisResults()->Count() != size_t(kFrames)) {
            state.SkipWithError("frames without a result");
        }
        play->Stop();
        play->Dispose();
    }
    state.counters["frames_per_s"] = benchmark::Counter(
        double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = double(cores);
    qelsim::SetFrameSource(nullptr);
}
BENCHMARK(AsyncPlay48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

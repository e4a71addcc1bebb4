// Strip-and-merge of a 1920 x 1080 two-field 'BGRA' frame (separated fields
// with black lines, merged into one frame) beside a plain memcpy of the same
// bytes. ratio_to_memcpy < 1: slower than the copy; the aim is at least 0.5.
//
//   build/release/bench/bench_FrameStripMergeBench

#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/common/ExportCommon.h"
#include "ImportExport/common/VideoExportStrategy.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBlankTop = 4;     // per field
constexpr int kBlankBottom = 2;  // per field
constexpr int kBytesPerPixel = 4;

// Makes the protected strip-and-merge callable from the benchmark; the two overrides are stubs
// that only make the class concrete.
class Merger : public VideoExportStrategy {
public:
    using VideoExportStrategy::StripBlackLinesAndMergeIntoFrame;
    using VideoExportStrategy::VideoExportStrategy;
    bool IsXDCAMHDAncData() override { return false; }
    void ProcessSample(char*, const videoVitals_t&, const VideoInfo_t&, int32_t, int32_t,
                       NVS::AVideoSample*) override {}
};

// Each field is 4 + 540 + 2 = 546 lines, so two fields give 1080 + 2 x 6 = 1092 lines.
const int kFrameLines = kHeight + 2 * (kBlankTop + kBlankBottom);
const size_t kSourceBytes = size_t(kWidth) * kFrameLines * kBytesPerPixel;
const size_t kKeptBytes = size_t(kWidth) * kHeight * kBytesPerPixel;

void BM_Memcpy(benchmark::State& state) {
    std::vector<char> src(kSourceBytes, 1), dst(kSourceBytes);
    for (auto _ : state) {
        // Copies the 1080 kept lines, not all 1092, so both benchmarks move the same payload.
        std::memcpy(dst.data(), src.data(), kKeptBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeptBytes));
}

void BM_StripAndMerge(benchmark::State& state) {
    IExportSetting setting;
    // Without full frames the two-field source would take the line-doubling path instead of the
    // merge being measured.
    setting.SetFullFrame(true);
    SetCachedExportSetting(&setting);
    Merger merger(&setting, FourCC("BGRA"));
    videoVitals_t vitals;
    vitals.width = kWidth;
    // Counts picture lines only, 540 per field, while info.height below also includes the black
    // lines, 1092 in total.
    vitals.fieldHeight = kHeight / 2;
    vitals.fieldCount = 2;
    VideoInfo_t info;
    info.width = kWidth;
    info.height = static_cast<int16_t>(kFrameLines);
    info.blankTop = kBlankTop;
    info.blankBottom = kBlankBottom;
    info.frameLayout = {kFrameLayoutSeparatedFields, -1, false};
    // dst is as large as the source, black lines included, because the merge requires room for the
    // whole source frame.
    std::vector<char> src(kSourceBytes, 1), dst(kSourceBytes);
    for (auto _ : state) {
        merger.StripBlackLinesAndMergeIntoFrame(dst.data(), src.data(), vitals, info,
                                                kBytesPerPixel, 1, nullptr, nullptr);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeptBytes));
    // The setting is a local, so the cached pointer is cleared before it goes out of scope.
    SetCachedExportSetting(nullptr);
}

// Keeps the copy's time per frame so that the merge can report its ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const double seconds = run.GetAdjustedRealTime() / 1e9;
            if (run.benchmark_name().starts_with("BM_Memcpy")) m_memcpy = seconds;
            // The ratio needs the memcpy time first; if that benchmark was filtered out, m_memcpy
            // stays 0 and the merge is reported without a ratio. A merge taking twice as long as
            // the copy gives 0.5 and prints 2.00x.
            if (run.benchmark_name().starts_with("BM_StripAndMerge") && m_memcpy > 0) {
                // The run is const, so the counter goes into a copy.
                Run copy = run;
                copy.counters["ratio_to_memcpy"] = benchmark::Counter(m_memcpy / seconds);
                ConsoleReporter::ReportRuns({copy});
                std::printf("strip-and-merge takes %.2fx the time of memcpy\n", seconds / m_memcpy);
                continue;
            }
            ConsoleReporter::ReportRuns({run});
        }
    }

private:
    double m_memcpy = 0;
};

}  // namespace

// Registration order matters, since memcpy must be reported before the merge. Both also need the
// same time unit, because the adjusted times that the reporter divides are expressed in each
// benchmark's own unit.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StripAndMerge)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// DefaultExportWriter writing 1 GiB in 64 KiB and 1 MiB pieces, beside dd
// writing the same size to the same folder, in the same mode (buffered, or
// direct: dd oflag=direct). ratio_to_dd > 1: the writer is faster. Neither
// side syncs, so buffered runs mostly measure the page cache.
//
//   QEL_BENCH_DIR=/data/scratch build/release/bench/bench_ExportWriterBench
//
// The folder defaults to the current one; both leave no file behind.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/common/DefaultExportWriter.h"

namespace {

constexpr int64_t kTotalBytes = int64_t(1) << 30;

std::string BenchDir() {
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return std::filesystem::absolute(dir && *dir ? dir : ".").string();
}

constexpr int kRuns = 3;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The median seconds of kRuns runs of dd writing kTotalBytes in 4 MiB blocks
// (the writer's buffer), measured once per mode; 0 when dd fails.
double DdSeconds(bool direct) {
    static std::map<bool, double> measured;
    if (auto it = measured.find(direct); it != measured.end()) return it->second;
    const std::string file = BenchDir() + "/qel_bench_dd.bin";
    const std::string command = "dd if=/dev/zero of='" + file +
                                "' bs=4M count=" + std::to_string(kTotalBytes >> 22) +
                                (direct ? " oflag=direct" : "") + " status=none";
    std::vector<double> runs;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = std::system(command.c_str()) == 0;
        runs.push_back(Seconds(start));
        std::filesystem::remove(file);
        if (!ok) return measured[direct] = 0.0;
    }
    return measured[direct] = Median(runs);
}

void BM_DefaultExportWriter(benchmark::State& state) {
    const int32_t piece = int32_t(state.range(0));
    const bool direct = state.range(1) != 0;
    const std::string file = BenchDir() + "/qel_bench_writer.mxf";
    const std::u16string path(file.begin(), file.end());
    std::vector<uint8_t> data(static_cast<size_t>(piece));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);

    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            DefaultExportWriter writer(path.c_str(), direct, 0);
            for (int64_t done = 0; done < kTotalBytes; done += piece) {
                writer.Write(data.data(), piece);
            }
            writer.Finish();
        }
        runs.push_back(Seconds(start));
        state.SetIterationTime(runs.back());
        std::filesystem::remove(file);
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);

    // Medians: the page cache makes single runs of either side uneven.
    const double dd = DdSeconds(direct);
    state.counters["writer_s"] = Median(runs);
    state.counters["dd_s"] = dd;
    state.counters["ratio_to_dd"] = dd > 0 ? dd / Median(runs) : 0.0;
}

BENCHMARK(BM_DefaultExportWriter)
    ->ArgNames({"piece", "direct"})
    ->ArgsProduct({{64 << 10, 1 << 20}, {0, 1}})
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// DefaultExportWriter writing 1 GiB in 64 KiB and 1 MiB pieces, beside dd
// writing the same size to the same folder, in the same mode (buffered, or
// direct: dd oflag=direct). The two run by turns (writer, dd, writer, dd, ...)
// so that both meet the same state of the page cache and the disk;
// ratio_to_dd is the median of the rounds' ratios (> 1: the writer is
// faster). Neither side syncs, so buffered runs mostly measure the page cache.
//
//   QEL_BENCH_DIR=/data/scratch build/release/bench/bench_ExportWriterBench
//
// The folder defaults to the current one; both leave no file behind.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/common/DefaultExportWriter.h"
#include "bench/PeerRatio.h"

namespace {

constexpr int64_t kTotalBytes = int64_t(1) << 30;
constexpr int kRounds = 5;

std::string BenchDir() {
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return std::filesystem::absolute(dir && *dir ? dir : ".").string();
}

void BM_DefaultExportWriter(benchmark::State& state) {
    const int32_t piece = int32_t(state.range(0));
    const bool direct = state.range(1) != 0;
    const std::string file = BenchDir() + "/qel_bench_writer.mxf";
    const std::u16string path(file.begin(), file.end());
    std::vector<uint8_t> data(static_cast<size_t>(piece));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);
    const auto writeOnce = [&] {
        try {
            DefaultExportWriter writer(path.c_str(), direct, 0);
            for (int64_t done = 0; done < kTotalBytes; done += piece) {
                writer.Write(data.data(), piece);
            }
            writer.Finish();
            return true;
        } catch (const XError&) {
            return false;  // a failed write raises
        }
    };

    // dd in 4 MiB blocks, the writer's buffer.
    const std::string ddFile = BenchDir() + "/qel_bench_dd.bin";
    const std::string command = "dd if=/dev/zero of='" + ddFile +
                                "' bs=4M count=" + std::to_string(kTotalBytes >> 22) +
                                (direct ? " oflag=direct" : "") + " status=none";
    const auto ddOnce = [&] { return std::system(command.c_str()) == 0; };

    qelbench::InterleavedPeer pair("dd");
    for (auto _ : state) {
        const bool ok = pair.Round(state, writeOnce, ddOnce);
        std::filesystem::remove(file);
        std::filesystem::remove(ddFile);
        if (!ok) return;
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
    pair.Report(state, "piece=" + std::to_string(piece) + " direct=" + (direct ? "1" : "0"));
}

BENCHMARK(BM_DefaultExportWriter)
    ->ArgNames({"piece", "direct"})
    ->ArgsProduct({{64 << 10, 1 << 20}, {0, 1}})
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The fast-start rewrite of a movie whose movie atom follows its media data,
// beside ffmpeg remuxing the same movie with -movflags faststart.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "core/FileLocator.h"

#include "ImportExport/QTExport/QTUtils2.h"
#include "bench/PeerRatio.h"

namespace {

namespace fs = std::filesystem;

// A 10-second 320x240 MJPEG movie, made once, with 'moov' at the end.
const fs::path& SourceMovie() {
    static const fs::path path = [] {
        const fs::path dir = fs::temp_directory_path() / "qelbench_faststart";
        fs::create_directories(dir);
        const fs::path movie = dir / "source.mov";
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 10 "
            "-c:v mjpeg '" +
            movie.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return movie;
    }();
    return path;
}

void BM_FastStart_Rewrite(benchmark::State& state) {
    const fs::path work = SourceMovie().parent_path() / "work.mov";
    std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    locator->SetPath(work.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        fs::copy_file(SourceMovie(), work, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        MakeFastStartMovie(locator.get(), nullptr);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(SourceMovie())));
}

void BM_FastStart_ffmpeg(benchmark::State& state) {
    const fs::path out = SourceMovie().parent_path() / "peer.mov";
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + SourceMovie().string() +
                                "' -c copy -movflags faststart '" + out.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(SourceMovie())));
}

// The peer first, so that the rewrite's line carries the ratio.
BENCHMARK(BM_FastStart_ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastStart_Rewrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "ffmpeg"); }

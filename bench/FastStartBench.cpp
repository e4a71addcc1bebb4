// The fast-start rewrite of a movie of about 400 MB whose movie atom follows
// its media data, beside ffmpeg remuxing the same movie with -movflags
// faststart. The two run by turns (rewrite, ffmpeg, rewrite, ffmpeg, ...) so
// that both meet the same state of the page cache; ratio_to_ffmpeg is the
// median of the rounds' ratios (> 1: the rewrite is faster).
//
//   QEL_BENCH_DIR=/data/scratch build/release/bench/bench_FastStartBench
//
// The folder defaults to the temporary one. The movie is made before the
// first round (ffmpeg encodes 10 s of MJPEG and copies it 70 times over) and
// each round's copy of it is made outside the timed part; every file is
// deleted at the end.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <benchmark/benchmark.h>

#include "core/FileLocator.h"
#include "core/XError.h"

#include "ImportExport/QTExport/QTUtils2.h"
#include "bench/PeerRatio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;
constexpr int kCopies = 70;  // of a 10-second clip of about 5.7 MB

fs::path BenchDir() {
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return fs::absolute(dir && *dir ? fs::path(dir) : fs::temp_directory_path()) /
           "qelbench_faststart";
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Whether the file's 'moov' atom stands before its 'mdat' (top-level atoms
// only, 32- and 64-bit sizes).
bool MoovFirst(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const uint64_t end = fs::file_size(path);
    for (uint64_t pos = 0; pos + 8 <= end;) {
        unsigned char h[16] = {};
        in.seekg(std::streamoff(pos));
        in.read(reinterpret_cast<char*>(h), 16);
        uint64_t size = uint64_t(h[0]) << 24 | uint64_t(h[1]) << 16 | uint64_t(h[2]) << 8 | h[3];
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | h[i];
        }
        const std::string type(reinterpret_cast<const char*>(h + 4), 4);
        if (type == "moov") return true;
        if (type == "mdat" || size < 8) return false;
        pos += size;
    }
    return false;
}

// The movie, made once, with 'moov' at the end (ffmpeg's mov default); an
// empty path when ffmpeg fails.
const fs::path& SourceMovie() {
    static const fs::path path = [] {
        const fs::path dir = BenchDir();
        fs::create_directories(dir);
        const fs::path clip = dir / "clip.mov";
        const fs::path movie = dir / "source.mov";
        const bool made =
            Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=25 -t 10 "
                "-c:v mjpeg -q:v 2 '" +
                clip.string() + "'") &&
            Run("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(kCopies - 1) +
                " -i '" + clip.string() + "' -c copy '" + movie.string() + "'");
        fs::remove(clip);
        return made ? movie : fs::path();
    }();
    return path;
}

void BM_FastStart(benchmark::State& state) {
    const fs::path& source = SourceMovie();
    if (source.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const fs::path work = BenchDir() / "work.mov";
    const fs::path peerOut = BenchDir() / "peer.mov";
    std::unique_ptr<AFileLocator> locator(AFileLocator::New());
    locator->SetPath(work.c_str());
    const auto rewrite = [&] {
        try {
            MakeFastStartMovie(locator.get(), nullptr);
            return true;
        } catch (const XError&) {
            return false;
        }
    };
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + source.string() +
                                "' -c copy -movflags faststart '" + peerOut.string() + "'";
    const auto peer = [&] { return Run(command); };

    qelbench::InterleavedPeer pair("ffmpeg");
    for (auto _ : state) {
        fs::copy_file(source, work, fs::copy_options::overwrite_existing);
        const bool ok = pair.Round(state, rewrite, peer);
        const bool rewritten = ok && MoovFirst(work) && MoovFirst(peerOut);
        fs::remove(work);
        fs::remove(peerOut);
        if (!ok) return;
        if (!rewritten) {
            state.SkipWithError("a rewritten movie does not start with its movie atom");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(source)));
    state.counters["movie_MB"] = double(fs::file_size(source)) / 1e6;
    pair.Report(state, "fast start");
}

BENCHMARK(BM_FastStart)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(BenchDir(), ignored);
    return 0;
}

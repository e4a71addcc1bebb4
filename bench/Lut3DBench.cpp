// Sampling a 33 x 33 x 33 gamut-mapping-sized 3D LUT by trilinear
// interpolation: Lut3D::ApplyInterleaved over a 1920 x 1080 frame of
// scattered points (and Lut3D::Apply point by point),
// beside FFmpeg's lut3d filter (trilinear, one thread) on the same LUT (as a
// .cube file) and the same frame (planar float). The peer's time is that of
// ffmpeg with the filter less that of the same ffmpeg run without it (reading
// the frames), per frame.
//
//   build/release/bench/bench_Lut3DBench

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/DolbyVisionExport/Lut3D.h"
#include "PeerRatio.h"
#include "base/ByteOrder.h"

namespace {

constexpr int kGrid = 33;
constexpr size_t kPixels = 1920 * 1080;

// Writes a LUT file of scrambled values to a temporary file and loads it.
const Lut3D& GamutLut() {
    static const Lut3D lut = [] {
        std::vector<uint8_t> b = {'V', '1', '.', '0', 'l', 'R', 'G', 'B', '3', 'D', 'L', 'U', 'T'};
        const auto put16 = [&](uint16_t v) {
            b.resize(b.size() + 2);
            PutLE16(&b[b.size() - 2], v);
        };
        for (int a = 0; a < 3; ++a) put16(kGrid);
        for (int a = 0; a < 3; ++a) {
            put16(uint16_t(int16_t(-16384)));
            put16(32767);
        }
        uint32_t x = 1;
        for (int n = 0; n < 3 * kGrid * kGrid * kGrid; ++n) {
            x = x * 1103515245u + 12345u;
            put16(uint16_t(x >> 16));
        }
        const std::string path =
            (std::filesystem::temp_directory_path() / "qelbench_lut3d.bcms").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        Lut3D loaded;
        ReadBinaryLut3D(loaded, path);
        std::filesystem::remove(path);
        return loaded;
    }();
    return lut;
}

const std::vector<float>& Pixels() {
    static const std::vector<float> pixels = [] {
        std::vector<float> p(3 * kPixels);
        uint32_t x = 7;
        for (float& v : p) {
            x = x * 1664525u + 1013904223u;
            v = -0.6f + 1.7f * float(x >> 8) / float(1 << 24);  // a little beyond the range
        }
        return p;
    }();
    return pixels;
}

// `apply` on the frame, which is restored untimed before each pass, as the
// peer's reading of it is taken off its time.
template <typename ApplyToFrame>
void TimeOnFrame(benchmark::State& state, ApplyToFrame apply) {
    const std::vector<float>& source = Pixels();
    std::vector<float> p(source.size());
    for (auto _ : state) {
        state.PauseTiming();
        p = source;
        state.ResumeTiming();
        apply(p);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

// The frame through Lut3D::ApplyInterleaved, as the tone mapping samples it.
void Apply(benchmark::State& state) {
    const Lut3D& lut = GamutLut();
    TimeOnFrame(state, [&](std::vector<float>& p) { lut.ApplyInterleaved(p.data(), kPixels); });
}

// The same frame a pixel at a time through Lut3D::Apply.
void ApplyPointByPoint(benchmark::State& state) {
    const Lut3D& lut = GamutLut();
    TimeOnFrame(state, [&](std::vector<float>& p) {
        for (size_t i = 0; i < p.size(); i += 3) lut.Apply(p[i], p[i + 1], p[i + 2]);
    });
}

constexpr int kPeerFrames = 8;

// The LUT as a .cube file (axis 0, red, fastest) and the frame as planar
// float G, B, R, for ffmpeg.
struct PeerFiles {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "qelbench_lut3d_peer";
    std::string cube = (dir / "lut.cube").string();
    std::string frame = (dir / "frame.raw").string();

    PeerFiles() {
        std::filesystem::create_directories(dir);
        const Lut3D& lut = GamutLut();
        FILE* f = std::fopen(cube.c_str(), "w");
        if (f == nullptr) return;
        std::fprintf(f, "LUT_3D_SIZE %d\n", kGrid);
        const auto& r = lut.InputRanges();
        std::fprintf(f, "DOMAIN_MIN %.9g %.9g %.9g\n", r[0].offset, r[1].offset, r[2].offset);
        std::fprintf(f, "DOMAIN_MAX %.9g %.9g %.9g\n", r[0].offset + r[0].scale,
                     r[1].offset + r[1].scale, r[2].offset + r[2].scale);
        const size_t channel = size_t(kGrid) * kGrid * kGrid;
        for (size_t i = 0; i < channel; ++i) {
            std::fprintf(f, "%.9g %.9g %.9g\n", lut.Values()[i], lut.Values()[channel + i],
                         lut.Values()[2 * channel + i]);
        }
        std::fclose(f);
        const std::vector<float>& p = Pixels();
        std::vector<float> planes(p.size());
        for (size_t i = 0; i < kPixels; ++i) {
            planes[i] = p[3 * i + 1];            // G
            planes[kPixels + i] = p[3 * i + 2];  // B
            planes[2 * kPixels + i] = p[3 * i];  // R
        }
        std::FILE* raw = std::fopen(frame.c_str(), "wb");
        if (raw == nullptr) return;
        std::fwrite(planes.data(), sizeof(float), planes.size(), raw);
        std::fclose(raw);
    }
    ~PeerFiles() { std::filesystem::remove_all(dir); }

    // Seconds of one ffmpeg run over kPeerFrames frames, with or without the filter.
    double Run(bool filter) const {
        std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -stream_loop " +
                              std::to_string(kPeerFrames - 1) +
                              " -f rawvideo -pix_fmt gbrpf32le -s 1920x1080 -i " + frame +
                              " -filter_threads 1 -threads 1";
        if (filter) command += " -vf lut3d=file=" + cube + ":interp=trilinear";
        command += " -f null -";
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// ffmpeg's lut3d per frame, from the difference of the two runs.
void Apply_ffmpeg(benchmark::State& state) {
    static const PeerFiles files;
    for (auto _ : state) {
        const double with = files.Run(true);
        const double without = files.Run(false);
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(std::max(with - without, 1e-6) / kPeerFrames);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

// The peer first, so that ours is reported beside it.
BENCHMARK(Apply_ffmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(Apply)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplyPointByPoint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "ffmpeg"); }

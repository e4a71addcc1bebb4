// Sampling a 33 x 33 x 33 gamut-mapping-sized 3D LUT by trilinear
// interpolation: Lut3D::Apply over a 1920 x 1080 frame of scattered points.
// No installed library samples these LUTs, so there is no peer.
//
//   build/release/bench/bench_Lut3DBench

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ImportExport/DolbyVisionExport/Lut3D.h"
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

void Apply(benchmark::State& state) {
    const Lut3D& lut = GamutLut();
    const std::vector<float>& source = Pixels();
    std::vector<float> p(source.size());
    for (auto _ : state) {
        p = source;
        for (size_t i = 0; i < p.size(); i += 3) lut.Apply(p[i], p[i + 1], p[i + 2]);
        benchmark::DoNotOptimize(p.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPixels));
}

BENCHMARK(Apply)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

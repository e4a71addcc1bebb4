// An XDCAM HD422 export's multiplexing: 20 s of 1080i25 long-GOP MPEG-2 at
// 50 Mbit/s with eight channels of 24-bit sound, from pre-encoded pictures,
// through the Mux and the HD encoder into a file; beside ffmpeg wrapping the
// same essence (-c copy -f mxf) and dd copying the Mux's file. Each run
// reports its CPU seconds per GB written and its wall time; the summary gives
// both as ratios to the peers. The Mux and dd run by turns (Mux, dd, Mux, dd,
// ...) so that both meet the same state of the page cache and the disk; their
// wall-time ratio is the median of the rounds' ratios.
//
//   QEL_BENCH_DIR=/data/scratch build/release/bench/bench_XdcamMuxBench
//
// QEL_BENCH_DIRECT=1 has the Mux's writer write unbuffered (direct mode).
//
// The folder defaults to the current one; the runs leave no file behind.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "ImportExport/XdcamExport/EncodeFactory.h"
#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/ExportWriter.h"
#include "bench/PeerRatio.h"

namespace {

namespace fs = std::filesystem;
namespace mxf = NvGenericXDCAM_MXF;

constexpr int32_t kFrames = 500;  // 20 s at 25
constexpr int32_t kChannels = 8;
constexpr int32_t kBytesPerSample = 3;
constexpr int32_t kSamplesPerFrame = 1920;

fs::path BenchDir() {
    const char* dir = std::getenv("QEL_BENCH_DIR");
    return fs::absolute(dir && *dir ? dir : ".") / "qel_bench_xdcam";
}

struct Essence {
    std::vector<std::vector<uint8_t>> pictures;  // decode order, headers included
    std::vector<std::vector<uint8_t>> channels;  // little-endian 24-bit PCM, whole play
    fs::path videoFile;
    std::vector<fs::path> audioFiles;
};

// The coded frames of an elementary stream: each from its first header
// (sequence, GOP or picture) to the next frame's.
std::vector<std::vector<uint8_t>> SplitPictures(const std::vector<uint8_t>& es) {
    std::vector<std::vector<uint8_t>> out;
    size_t start = 0;
    bool havePicture = false;
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
        const uint8_t code = es[i + 3];
        const bool header = code == kMpeg2SequenceHeaderCode || code == kMpeg2GopStartCode ||
                            code == kMpeg2PictureStartCode;
        if (header && havePicture) {
            out.emplace_back(es.begin() + long(start), es.begin() + long(i));
            start = i;
            havePicture = false;
        }
        if (code == kMpeg2PictureStartCode) havePicture = true;
        i += 3;
    }
    out.emplace_back(es.begin() + long(start), es.end());
    return out;
}

const Essence& TheEssence() {
    static const Essence essence = [] {
        Essence e;
        fs::create_directories(BenchDir());
        e.videoFile = BenchDir() / "essence.m2v";
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v " +
            std::to_string(kFrames) +
            " -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -minrate 50M -maxrate 50M -bufsize "
            "17825792 -g 12 -bf 2 -flags +ildct+ilme -top 1 -f mpeg2video '" +
            e.videoFile.string() + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::ifstream in(e.videoFile, std::ios::binary);
        const std::vector<uint8_t> es((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        e.pictures = SplitPictures(es);
        for (int32_t c = 0; c < kChannels; ++c) {
            std::vector<uint8_t> pcm(size_t(kFrames) * kSamplesPerFrame * kBytesPerSample);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7 + c * 31);
            e.audioFiles.push_back(BenchDir() / ("channel" + std::to_string(c) + ".raw"));
            std::ofstream(e.audioFiles.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size()));
            e.channels.push_back(std::move(pcm));
        }
        return e;
    }();
    return essence;
}

NvMxfComposition Composition(uint32_t frames) {
    NvMxfComposition c;
    c.SetEditRate(ER_25);
    c.SetVideoFormat(mxf::ksVideoFormat_LongGOP);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    c.SetAudioChannelCount(kChannels);
    c.SetAudioQuantization(mxf::AUDIO_QUANTIZATION_24);
    c.SetDuration(frames);
    c.SetStoredSize(1920, 544);
    c.SetSampledSize(1920, 544);
    c.SetDisplay(1920, 540, 0, 0);
    c.SetVideoLineMap(21, 584);
    c.SetAspectRatio(16, 9);
    c.SetBitRate(50'000'000);
    c.SetProfileAndLevel(0x82);
    c.SetGOPLength(12);
    c.SetPictureEssenceCoding({0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03, 0x04, 0x01, 0x02,
                               0x02, 0x01, 0x04, 0x03, 0x00});
    c.SetStartTimecode(TCConstruct(10, 0, 0, 0, 25, false));
    return c;
}

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Measured {
    double cpuPerGB = 0;
    double wallSeconds = 0;
};
std::map<std::string, Measured> g_results;

// Runs `body` per iteration, measuring the CPU of `who` (this process or its
// waited-for children) and the wall time per byte of `output`.
template <class Body>
void Measure(benchmark::State& state, const std::string& name, int who, const fs::path& output,
             Body&& body) {
    double cpu = 0, wall = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        const double cpuStart = CpuSeconds(who);
        const auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError("the run failed");
            return;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds(who) - cpuStart;
        bytes += int64_t(fs::file_size(output));
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
    const double gb = double(bytes) / 1e9;
    const double runs = double(state.iterations());
    state.counters["cpu_s_per_GB"] = gb > 0 ? cpu / gb : 0;
    state.counters["wall_s"] = wall / runs;
    state.SetBytesProcessed(bytes);
    g_results[name] = {gb > 0 ? cpu / gb : 0, wall / runs};
}

// QEL_BENCH_DIRECT=1: the Mux's writer writes unbuffered (direct mode).
bool DirectWrites() {
    const char* direct = std::getenv("QEL_BENCH_DIRECT");
    return direct && std::string(direct) == "1";
}

fs::path MuxOutput() { return BenchDir() / "mux.mxf"; }

bool MuxOnce() {
    const Essence& e = TheEssence();
    const uint32_t frames = uint32_t(e.pictures.size());
    const NvMxfComposition composition = Composition(frames);
    const auto encoder = mxf::CreateXdcamEncoder(&composition, false);
    const XdcamExportSetting setting(4074, 24, false, false, false, false, 2, false, false, false,
                                     0, 0);
    const std::u16string path = MuxOutput().u16string();
    auto writer = ExportWriter::CreateDefaultWriter(path.c_str(), 0, DirectWrites());
    Mux mux(encoder.get(), 25.0, &setting, writer.get(), kChannels);
    mxf::BufferImp staging(kMuxStagingSize);
    if (!encoder->WriteHeaderPartition(&staging)) return false;
    mux.WriteToWriter(staging.GetData(), staging.GetSize());
    audioVitals_t vitals{kBytesPerSample, 48000, kChannels, 0, 0};
    mux.SetTotalFrameCount(int32_t(frames));
    const uint32_t frameBytes = kSamplesPerFrame * kBytesPerSample;
    for (uint32_t f = 0; f < frames; ++f) {
        mux.SetAudioVitals(vitals);
        for (int32_t c = 0; c < kChannels; ++c) {
            mux.WriteAudio(e.channels[size_t(c)].data() + size_t(f) * frameBytes, frameBytes, c);
        }
        const auto& picture = e.pictures[f];
        mux.WriteHDContentPackage(picture.data(), uint32_t(picture.size()), int32_t(f));
        mux.WriteSoundElements(int32_t(f), int32_t(frames));
    }
    if (!encoder->WriteFooterPartition(&staging)) return false;
    mux.WriteToWriter(staging.GetData(), staging.GetSize());
    writer->Finish();
    return true;
}

double g_muxToDdWallRatio = 0;  // the median of the rounds' dd time / Mux time

// Rounds of the Mux writing its file, then dd copying that file.
void BM_XdcamHD422_MuxThenDd(benchmark::State& state) {
    TheEssence();
    const fs::path ddOut = BenchDir() / "dd.mxf";
    const std::string command =
        "dd if='" + MuxOutput().string() + "' of='" + ddOut.string() + "' bs=4M status=none";
    double cpu = 0;
    int64_t bytes = 0;
    const auto mux = [&] {
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        const bool ok = MuxOnce();
        cpu += CpuSeconds(RUSAGE_SELF) - cpuStart;
        return ok;
    };
    const auto dd = [&] { return std::system(command.c_str()) == 0; };
    qelbench::InterleavedPeer pair("dd");
    for (auto _ : state) {
        const bool ok = pair.Round(state, mux, dd);
        if (ok) bytes += int64_t(fs::file_size(MuxOutput()));
        fs::remove(ddOut);
        if (!ok) return;
    }
    const double gb = double(bytes) / 1e9;
    state.counters["cpu_s_per_GB"] = gb > 0 ? cpu / gb : 0;
    state.SetBytesProcessed(bytes);
    pair.Report(state, "Mux then dd");
    g_results["mux"].cpuPerGB = gb > 0 ? cpu / gb : 0;
    g_muxToDdWallRatio = pair.MedianRatio();
}

void BM_XdcamHD422_ffmpeg(benchmark::State& state) {
    const Essence& e = TheEssence();
    const fs::path out = BenchDir() / "ffmpeg.mxf";
    std::string command = "ffmpeg -nostdin -v error -y -f mpegvideo -r 25 -i '" +
                          e.videoFile.string() + "'";
    std::string maps = " -map 0:v";
    for (size_t c = 0; c < e.audioFiles.size(); ++c) {
        command += " -f s24le -ar 48000 -ac 1 -i '" + e.audioFiles[c].string() + "'";
        maps += " -map " + std::to_string(c + 1) + ":a";
    }
    command += maps + " -c copy -f mxf '" + out.string() + "'";
    Measure(state, "ffmpeg", RUSAGE_CHILDREN, out,
            [&] { return std::system(command.c_str()) == 0; });
}

BENCHMARK(BM_XdcamHD422_MuxThenDd)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(BM_XdcamHD422_ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& r = g_results;
    if (r.count("mux") && r.count("ffmpeg")) {
        const Measured& mux = r.at("mux");
        std::printf("Mux CPU per GB / ffmpeg's: %.2f (aim at most 0.33)\n",
                    r.at("ffmpeg").cpuPerGB > 0 ? mux.cpuPerGB / r.at("ffmpeg").cpuPerGB : 0.0);
    }
    if (g_muxToDdWallRatio > 0) {
        std::printf("Mux wall time / dd's:      %.2f (aim at most 1.2; median of the rounds)\n",
                    1.0 / g_muxToDdWallRatio);
    }
    std::error_code ignored;
    fs::remove_all(BenchDir(), ignored);
    return 0;
}

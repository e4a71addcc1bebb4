// Multiplexing 60 s of 1080i HDV (25 Mbit/s MPEG-2 and 384 kbit/s Layer II,
// from memory) into a transport stream, to a null writer and to a file,
// beside ffmpeg copying the same streams into MPEG-TS. Each run's time is the
// CPU time it took (all its threads; ffmpeg's as a child process), so the
// ratio compares CPU seconds per byte; cpu_s_per_GB is printed for each.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench/PeerRatio.h"
#include "tslib/HDVTSMux.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace NS_ParseTS3;

constexpr int kSeconds = 60;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "qelbench_tsmux";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::abort();
}

// One closed GOP of 1080i25 HDV from ffmpeg (MP@H-14, 25 Mbit/s constant,
// VBV 448 x 16,384 bits, 16:9), repeated to 60 s.
const Bytes& Video() {
    static const Bytes video = [] {
        const fs::path gopPath = WorkDir() / "gop.m2v";
        // 12 frames with -g 12 make a single GOP, and the huge scene-change threshold keeps
        // further intra pictures out of it. cgop closes it, so copies can follow one another
        // without a picture referring back into the copy before.
        Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1440x1080:rate=25 -frames:v 12 "
            "-c:v mpeg2video -b:v 25M -minrate 25M -maxrate 25M -bufsize 7340032 -g 12 -bf 2 "
            "-flags +ilme+ildct+cgop -sc_threshold 1000000000 -top 1 -aspect 16:9 -profile:v 4 "
            "-level:v 6 -f mpeg2video '" +
            gopPath.string() + "'");
        const Bytes gop = ReadAll(gopPath);
        Bytes v;
        // Worked out from the left: 60 * 25 = 1500 frames, / 12 = 125 copies, exactly 60 s.
        // Dividing 25 by 12 first would give 2 and only 120 copies.
        for (int i = 0; i < kSeconds * 25 / 12; ++i) v.insert(v.end(), gop.begin(), gop.end());
        v.insert(v.end(), {0, 0, 1, 0xB7});
        // ffmpeg reads this file while the multiplexer reads the returned bytes, so both sides get
        // the same stream.
        WriteAll(WorkDir() / "video.m2v", v);
        return v;
    }();
    return video;
}

const Bytes& Audio() {
    static const Bytes audio = [] {
        const fs::path path = WorkDir() / "audio.mp2";
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i "
            "sine=frequency=1000:sample_rate=48000:duration=" +
            std::to_string(kSeconds) + " -ac 2 -c:a mp2 -b:a 384k -f mp2 '" + path.string() + "'";
        Run(command);
        return ReadAll(path);
    }();
    return audio;
}

// Serves an elementary stream out of memory. It keeps a reference, not a copy, so the bytes must
// outlive it; the static vectors of Video and Audio do.
class MemoryReader : public ElementaryStreamReader {
public:
    explicit MemoryReader(const Bytes& bytes) : m_bytes(bytes) {}
    uint32_t Read(uint8_t* buffer, uint32_t n) override {
        // A read near the end gives what is left: with 100 bytes to go, a request for 188 returns
        // 100 and the next one 0.
        const size_t count = std::min<size_t>(n, m_bytes.size() - m_position);
        std::copy_n(m_bytes.data() + m_position, count, buffer);
        m_position += count;
        return uint32_t(count);
    }
    void Rewind() override { m_position = 0; }

private:
    const Bytes& m_bytes;
    size_t m_position = 0;
};

class NullWriter : public TransportStreamWriter {
public:
    HRESULT Write(const uint8_t*, uint32_t n) override {
        bytes += n;
        return S_OK;
    }
    HRESULT Close() override { return S_OK; }
    uint64_t bytes = 0;
};

// Counts only the bytes of writes that fwrite took in full. If the file can't be opened, m_file
// stays null and each Write answers E_FAIL.
class FileWriter : public TransportStreamWriter {
public:
    explicit FileWriter(const fs::path& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~FileWriter() override { Close(); }
    HRESULT Write(const uint8_t* data, uint32_t n) override {
        if (!m_file || std::fwrite(data, 1, n, m_file) != n) return E_FAIL;
        bytes += n;
        return S_OK;
    }
    // Setting m_file to null lets Close run again from the destructor without closing the file
    // twice.
    HRESULT Close() override {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        return S_OK;
    }
    uint64_t bytes = 0;

private:
    std::FILE* m_file;
};

// User and system time together. RUSAGE_SELF covers all threads of this process; RUSAGE_CHILDREN
// covers only children that have ended and been waited for, which std::system sees to before it
// returns.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// 0.5 CPU seconds for 200,000,000 bytes give 2.5 s per GB (10^9 bytes); no bytes give 0 instead of
// a division by zero.
double PerGB(double cpu, uint64_t bytes) { return bytes ? cpu / (double(bytes) * 1e-9) : 0; }

void Report(benchmark::State& state, double cpu, uint64_t bytes) {
    state.SetBytesProcessed(int64_t(bytes) * int64_t(state.iterations()));
    state.counters["cpu_s_per_GB"] = benchmark::Counter(PerGB(cpu, bytes));
    state.counters["cpu_s"] = benchmark::Counter(cpu);
}

template <typename Writer>
void Mux(benchmark::State& state, const fs::path& out) {
    const Bytes& video = Video();
    const Bytes& audio = Audio();
    uint64_t bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        MemoryReader v(video), a(audio);
        Writer writer(out);
        const double start = CpuSeconds(RUSAGE_SELF);
        HDVTSMUXHANDLE handle = nullptr;
        HRESULT hr = HDVTSMux_Open(&handle, &v, &a, 5, &writer,
                                   GetHDVMuxParameterTable(HDVMuxTableId::I1080_25));
        if (SUCCEEDED(hr)) hr = HDVTSMux_Run(&handle, nullptr, nullptr);
        HDVTSMux_Close(&handle);
        // Opening and closing the multiplexer count towards the run; opening the output file, done
        // in the writer's constructor, does not.
        const double spent = CpuSeconds(RUSAGE_SELF) - start;
        if (FAILED(hr)) state.SkipWithError("the multiplex failed");
        cpu = spent;
        bytes = writer.bytes;
        // The time of a run is its CPU time per GB, so the peer ratio compares those.
        state.SetIterationTime(PerGB(spent, bytes));
    }
    Report(state, cpu, bytes);
}

// Takes and ignores the path, so that Mux can construct it the same way as FileWriter.
struct NullFileWriter : NullWriter {
    explicit NullFileWriter(const fs::path&) {}
};

void BM_TSMux1080iToNull_ours(benchmark::State& state) { Mux<NullFileWriter>(state, {}); }
void BM_TSMux1080iToFile_ours(benchmark::State& state) {
    Mux<FileWriter>(state, WorkDir() / "ours.m2t");
}

void Peer(benchmark::State& state, const std::string& out) {
    // Called for the files they leave in WorkDir, which the command names; the returned bytes are
    // not needed.
    Video();
    Audio();
    const std::string command =
        "ffmpeg -nostdin -v error -y -fflags +genpts -r 25 -f mpegvideo -i '" +
        (WorkDir() / "video.m2v").string() + "' -f mp3 -i '" + (WorkDir() / "audio.mp2").string() +
        "' -map 0 -map 1 -c copy -f mpegts '" + out + "'";
    double cpu = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const double start = CpuSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
        // The children's time adds up over the whole process, the encoding of the inputs included,
        // so only the growth over this run counts.
        cpu = CpuSeconds(RUSAGE_CHILDREN) - start;
        // /dev/null has no size to ask for, so peer.ts must already exist in that case;
        // BM_TSMux1080iToNull_ffmpeg makes it before calling Peer.
        bytes = out == "/dev/null" ? uint64_t(fs::file_size(WorkDir() / "peer.ts"))
                                   : uint64_t(fs::file_size(out));
        // Passed as seconds, so the printed milliseconds are CPU time per GB: 2.5 s per GB shows
        // as 2500 ms.
        state.SetIterationTime(PerGB(cpu, bytes));
    }
    Report(state, cpu, bytes);
}

void BM_TSMux1080iToNull_ffmpeg(benchmark::State& state) {
    // The size of ffmpeg's stream is taken from one run into a file.
    static const bool made = [] {
        Video();
        Audio();
        // The same command as in Peer but for the output, so the size holds for the runs into
        // /dev/null. The static keeps it to one run however often the library calls this function.
        Run("ffmpeg -nostdin -v error -y -fflags +genpts -r 25 -f mpegvideo -i '" +
            (WorkDir() / "video.m2v").string() + "' -f mp3 -i '" +
            (WorkDir() / "audio.mp2").string() + "' -map 0 -map 1 -c copy -f mpegts '" +
            (WorkDir() / "peer.ts").string() + "'");
        return true;
    }();
    (void)made;
    Peer(state, "/dev/null");
}
void BM_TSMux1080iToFile_ffmpeg(benchmark::State& state) {
    Peer(state, (WorkDir() / "peer.ts").string());
}

// Each peer first, so that the multiplexer's line carries the ratio.
BENCHMARK(BM_TSMux1080iToNull_ffmpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Without UseManualTime the library would not use the times given to SetIterationTime, and the
// ratio would compare wall times.
BENCHMARK(BM_TSMux1080iToNull_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TSMux1080iToFile_ffmpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_TSMux1080iToFile_ours)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return qelbench::RunWithPeerRatios(argc, argv, "ffmpeg"); }

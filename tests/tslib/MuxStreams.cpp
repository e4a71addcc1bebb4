/*
 * Makes inputs for multiplexer tests, drives the multiplexer over memory, and reads its output
 * back through ffmpeg and ffprobe. The stream makers share one pattern: a function-local map
 * behind its own mutex, where an empty entry means "not made yet", so a slow encode is not
 * repeated for the same arguments. A MemoryReader refers to such bytes without copying them;
 * Multiplex and MultiplexConfigured take the readers and a writer through set-up, Run and Close.
 * DecodedFrameHashes and ProbePrograms work on a path, so collected packets must be saved to a
 * file first.
 */
#include "MuxStreams.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "support/Process.h"
#include "tslib/HDVTSMuxContext.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace tstest {

// The returned reference stays good for the life of the process: std::map never moves its elements
// when others are inserted, and entries are not erased. The lock is held during the encode, so a
// second thread asking for the same stream waits for it instead of encoding it again.
const Bytes& HdvVideo(int32_t lines, int32_t rateNum, int32_t rateDen, int frames) {
    static std::mutex lock;
    static std::map<std::tuple<int32_t, int32_t, int32_t, int>, Bytes> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto& bytes = cache[{lines, rateNum, rateDen, frames}];
    if (bytes.empty()) {
        qelsim::EncoderSettings s = qelsim::HdvSettings(lines, rateNum, rateDen);
        // For 720 lines the settings are rebuilt from scratch, and gopLength is the one value
        // carried over from HdvSettings.
        if (lines == 720) {
            // 1280 x 720 at 59.94 Hz is a High-level format.
            const bool high = rateNum == 60000;
            // The 720p transport stream carries 19.75 Mbit/s in all, so its
            // video runs below that.
            s = qelsim::Mpeg2LongGopSettings(1280, 720, rateNum, rateDen, false, 18'000'000, true,
                                             qelsim::ChromaFormat::k420, s.gopLength);
            if (high) s.mpeg2ProfileAndLevel = 0x44;
        }
        bytes = Concat(EncodePictures(s, frames));
    }
    return bytes;
}

const Bytes& FfmpegHdv1080i(int32_t rateNum, int32_t rateDen, int frames) {
    static std::mutex lock;
    static std::map<std::tuple<int32_t, int32_t, int>, Bytes> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto& bytes = cache[{rateNum, rateDen, frames}];
    // An exception below leaves the entry empty, so the next call with these arguments tries again
    // instead of returning a broken stream.
    if (bytes.empty()) {
        TempDir dir;
        const std::string path = dir / "v.m2v";
        // Equal -b:v, -minrate and -maxrate ask for a constant rate, and -bufsize is the VBV size
        // in bits: 448 x 16,384 = 7,340,032. The +ilme+ildct flags turn on interlaced coding, and
        // -top 1 puts the top field first.
        const std::string error =
            qeltest::RunFfmpeg({"-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=1440x1080:rate=" + std::to_string(rateNum) + "/" +
                                    std::to_string(rateDen),
                                "-frames:v",
                                std::to_string(frames),
                                "-c:v",
                                "mpeg2video",
                                "-b:v",
                                "25M",
                                "-minrate",
                                "25M",
                                "-maxrate",
                                "25M",
                                "-bufsize",
                                "7340032",
                                "-g",
                                "12",
                                "-bf",
                                "2",
                                "-flags",
                                "+ilme+ildct",
                                "-top",
                                "1",
                                "-aspect",
                                "16:9",
                                "-profile:v",
                                "4",
                                "-level:v",
                                "6",
                                "-f",
                                "mpeg2video",
                                path});
        if (!error.empty()) throw std::runtime_error(error);
        // The file has to be read while dir is still in scope.
        bytes = qeltest::ReadWholeFile(path);
    }
    return bytes;
}

const Bytes& Ffmpeg720p23976(int frames) {
    static std::mutex lock;
    static std::map<int, Bytes> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto& bytes = cache[frames];
    if (bytes.empty()) {
        TempDir dir;
        const std::string path = dir / "v.m2v";
        // No interlace flags here, which keeps the pictures progressive. The buffer is 232 x
        // 16,384 = 3,801,088 bits.
        const std::string error = qeltest::RunFfmpeg(
            {"-f",       "lavfi",   "-i",      "testsrc=size=1280x720:rate=24000/1001",
             "-frames:v", std::to_string(frames), "-c:v", "mpeg2video", "-b:v", "12M",
             "-minrate", "12M",     "-maxrate", "12M", "-bufsize", "3801088", "-g", "12",
             "-bf",      "2",       "-aspect", "16:9", "-profile:v", "4", "-level:v", "6",
             "-f",       "mpeg2video", path});
        if (!error.empty()) throw std::runtime_error(error);
        bytes = qeltest::ReadWholeFile(path);
    }
    return bytes;
}

const Bytes& Mp2Audio(int32_t sampleRate, int32_t bitRate, double seconds) {
    static std::mutex lock;
    static std::map<std::tuple<int32_t, int32_t, double>, Bytes> cache;
    std::lock_guard<std::mutex> guard(lock);
    // The duration is compared as an exact double, while std::to_string passes six decimals to
    // ffmpeg. Durations that differ beyond the sixth decimal therefore get separate entries made
    // by the same command.
    auto& bytes = cache[{sampleRate, bitRate, seconds}];
    if (bytes.empty()) {
        TempDir dir;
        const std::string path = dir / "a.mp2";
        const std::string error = qeltest::RunFfmpeg(
            {"-f", "lavfi", "-i",
             "sine=frequency=1000:sample_rate=" + std::to_string(sampleRate) +
                 ":duration=" + std::to_string(seconds),
             "-ac", "2", "-c:a", "mp2", "-b:a", std::to_string(bitRate), "-f", "mp2", path});
        if (!error.empty()) throw std::runtime_error(error);
        bytes = qeltest::ReadWholeFile(path);
    }
    return bytes;
}

// The limit is tested against the bytes asked for, not those left. With failAt 1000 and the
// position at 900, a read of 188 fails, copies nothing and leaves the position at 900. Rewind
// resets the position but not m_failed.
uint32_t MemoryReader::Read(uint8_t* buffer, uint32_t n) {
    // A read that reaches failAt fails as a whole.
    if (m_position + n > failAt) {
        if (throwOnFail) throw std::runtime_error("read failed");
        m_failed = true;
        return 0;
    }
    // The inner min keeps the unsigned subtraction from wrapping. With 500 bytes and the position
    // at 376, a read of 188 returns 124; the next returns 0 with ReadFailed still false, which is
    // how the end of the data differs from a failure.
    const size_t count = std::min<size_t>(n, m_bytes.size() - std::min(m_bytes.size(), m_position));
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return uint32_t(count);
}

HRESULT MemoryWriter::Write(const uint8_t* data, uint32_t n) {
    // Counts calls, refused ones included. With failAtPacket 3, two packets are stored and packets
    // is 3 after the first failure; 0 turns failing off.
    ++packets;
    if (failAtPacket && packets >= failAtPacket) {
        if (throwOnFail) throw std::runtime_error("disk full");
        return E_FAIL;
    }
    bytes.insert(bytes.end(), data, data + n);
    return S_OK;
}

MuxResult Multiplex(NS_ParseTS3::ElementaryStreamReader& video,
                    NS_ParseTS3::ElementaryStreamReader& audio, uint32_t muxType,
                    NS_ParseTS3::TransportStreamWriter& writer,
                    const NS_ParseTS3::HDVMuxParameterTable* table,
                    NS_ParseTS3::HDVTSMuxProgress progress, void* context) {
    MuxResult r;
    NS_ParseTS3::HDVTSMUXHANDLE handle = nullptr;
    r.open = NS_ParseTS3::HDVTSMux_Open(&handle, &video, &audio, muxType, &writer, table);
    // Run is called whatever Open returned, so r.run also shows how Run answers after a failed
    // Open.
    r.run = NS_ParseTS3::HDVTSMux_Run(&handle, progress, context);
    // Copied into the result before Close takes the handle.
    r.failure = NS_ParseTS3::HDVTSMux_FailureText(handle);
    NS_ParseTS3::HDVTSMux_Close(&handle);
    return r;
}

MuxResult MultiplexConfigured(NS_ParseTS3::ElementaryStreamReader& video,
                              NS_ParseTS3::ElementaryStreamReader& audio,
                              NS_ParseTS3::TransportStreamWriter& writer, const void* data,
                              uint32_t size, uint32_t tag) {
    using NS_ParseTS3::HDVTSMuxContext;
    MuxResult r;
    // Allocated here but not deleted here: Close below takes the context over, just as it does for
    // one made by HDVTSMux_Open.
    NS_ParseTS3::HDVTSMUXHANDLE handle = new HDVTSMuxContext;
    handle->Writer = &writer;
    handle->Video = &video;
    handle->Audio = &audio;
    NS_ParseTS3::HDVTSMuxConfigDescriptor d{};
    d.Data = data;
    d.Size = size;
    d.Tag = tag;
    // The output function is a static member of the context class, so the context has to be passed
    // along as OutputContext.
    d.Output = HDVTSMuxContext::WriteToTransportStream;
    d.OutputContext = handle;
    r.open = handle->SetConfig(&d);
    // Unlike in Multiplex, a refused configuration skips Run, and r.run keeps its initial E_FAIL.
    if (SUCCEEDED(r.open)) r.run = NS_ParseTS3::HDVTSMux_Run(&handle, nullptr, nullptr);
    r.failure = NS_ParseTS3::HDVTSMux_FailureText(handle);
    NS_ParseTS3::HDVTSMux_Close(&handle);
    return r;
}

std::vector<std::string> DecodedFrameHashes(const std::string& path, const std::string& stream,
                                            const std::string& inputFormat, std::string* error) {
    std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-v", "error", "-xerror"};
    // This -f must stand before -i to apply to the input; an empty inputFormat leaves the
    // detection to ffmpeg.
    if (!inputFormat.empty()) argv.insert(argv.end(), {"-f", inputFormat});
    argv.insert(argv.end(), {"-i", path, "-map", "0:" + stream, "-f", "framemd5", "-"});
    const qeltest::ProcessResult p = qeltest::RunProcess(argv);
    std::vector<std::string> hashes;
    // With -v error, stderr holds nothing but complaints, so any text there counts as a failure
    // even if the exit code is 0. On success error is left untouched.
    if (p.exitCode != 0 || !p.err.empty()) {
        if (error) *error = p.err.empty() ? "ffmpeg failed" : p.err;
        return hashes;
    }
    std::istringstream lines(p.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last field: "0, 0, 0, 1, 3110400, 9f3c" yields " 9f3c", and the leading
        // blank is then removed.
        const size_t comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        std::string hash = line.substr(comma + 1);
        hash.erase(0, hash.find_first_not_of(' '));
        hashes.push_back(hash);
    }
    return hashes;
}

std::vector<ProbedProgram> ProbePrograms(const std::string& path) {
    const qeltest::ProcessResult p =
        qeltest::RunProcess({"ffprobe", "-v", "error", "-of", "flat", "-show_entries",
                             "program=program_num,pmt_pid,pcr_pid", path});
    std::map<int, ProbedProgram> programs;
    std::istringstream lines(p.out);
    for (std::string line; std::getline(lines, line);) {
        // programs.program.0.program_num=1
        const size_t eq = line.find('=');
        if (line.rfind("programs.program.", 0) != 0 || eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // 17 is the length of "programs.program."; stoi stops at the next dot, so "0.pmt_pid"
        // gives 0.
        const int index = std::stoi(key.substr(17));
        const std::string field = key.substr(key.rfind('.') + 1);
        const int64_t value = std::stoll(line.substr(eq + 1));
        // The first line of a program creates its record with all fields -1, so a field that
        // ffprobe does not print stays -1.
        ProbedProgram& program = programs[index];
        if (field == "program_num") program.number = value;
        if (field == "pmt_pid") program.pmtPID = value;
        if (field == "pcr_pid") program.pcrPID = value;
    }
    std::vector<ProbedProgram> out;
    // The map is ordered by the numeric index, so program 10 follows 9 and not 1.
    for (auto& [index, program] : programs) out.push_back(program);
    return out;
}

}  // namespace tstest

#pragma once

// Streams and peers of the multiplexer's tests: elementary streams made by
// the engine stand-in's encoder and by ffmpeg, readers and writers over
// memory that can be told to fail, and what ffmpeg decodes of a stream.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "TSStreams.h"
#include "tslib/HDVTSMux.h"

namespace tstest {

// An MPEG-2 elementary stream of the HDV format (1080 or 720 lines) from the
// engine stand-in's encoder; cached per format and length.
const Bytes& HdvVideo(int32_t lines, int32_t rateNum, int32_t rateDen, int frames);
// The same format from ffmpeg's mpeg2video (1080i25 or 1080i29.97: MP@H-14,
// 25 Mbit/s constant, VBV 448 x 16,384 bits, 16:9, GOP 12); cached.
const Bytes& FfmpegHdv1080i(int32_t rateNum, int32_t rateDen, int frames);
// 720p at 23.976 Hz from ffmpeg's mpeg2video (progressive, MP@H-14, 12 Mbit/s
// constant, 16:9, GOP 12 with two B pictures); cached.
const Bytes& Ffmpeg720p23976(int frames);
// MPEG-1 Layer II from ffmpeg (a tone), stereo; cached.
const Bytes& Mp2Audio(int32_t sampleRate, int32_t bitRate, double seconds);

// A reader over bytes in memory; it may fail (throw, or report a failed
// read) once `failAt` bytes have been read.
class MemoryReader : public NS_ParseTS3::ElementaryStreamReader {
public:
    explicit MemoryReader(const Bytes& bytes) : m_bytes(bytes) {}
    uint32_t Read(uint8_t* buffer, uint32_t n) override;
    void Rewind() override { m_position = 0; }
    bool ReadFailed() const override { return m_failed; }

    size_t failAt = SIZE_MAX;
    bool throwOnFail = false;

private:
    const Bytes& m_bytes;
    size_t m_position = 0;
    bool m_failed = false;
};

// Collects the packets; from the k-th packet on (counted from 1) its write
// fails (or throws).
class MemoryWriter : public NS_ParseTS3::TransportStreamWriter {
public:
    HRESULT Write(const uint8_t* data, uint32_t n) override;
    HRESULT Close() override {
        ++closes;
        return S_OK;
    }

    Bytes bytes;
    uint64_t failAtPacket = 0;
    bool throwOnFail = false;
    uint64_t packets = 0;
    int closes = 0;
};

struct MuxResult {
    HRESULT open = E_FAIL;
    HRESULT run = E_FAIL;
    std::string failure;
};

// Open, Run (with an optional progress callback) and Close.
MuxResult Multiplex(NS_ParseTS3::ElementaryStreamReader& video,
                    NS_ParseTS3::ElementaryStreamReader& audio, uint32_t muxType,
                    NS_ParseTS3::TransportStreamWriter& writer,
                    const NS_ParseTS3::HDVMuxParameterTable* table,
                    NS_ParseTS3::HDVTSMuxProgress progress = nullptr, void* context = nullptr);

// Configure (the 64-byte or the 48-byte form, by size and tag) on a context
// of its own, then Run and Close as HDVTSMux_Open's contexts are.
MuxResult MultiplexConfigured(NS_ParseTS3::ElementaryStreamReader& video,
                              NS_ParseTS3::ElementaryStreamReader& audio,
                              NS_ParseTS3::TransportStreamWriter& writer, const void* data,
                              uint32_t size, uint32_t tag);

// The decoded frames' MD5s of the n-th video or audio stream of a file, as
// ffmpeg's framemd5 gives them, in order; empty with the complaint in error.
std::vector<std::string> DecodedFrameHashes(const std::string& path, const std::string& stream,
                                            const std::string& inputFormat, std::string* error);

struct ProbedProgram {
    int64_t number = -1;
    int64_t pmtPID = -1;
    int64_t pcrPID = -1;
};
std::vector<ProbedProgram> ProbePrograms(const std::string& path);

}  // namespace tstest

// The files a scripted writer's sample consumer leaves per track, so tests
// can read them back with ffprobe and ffmpeg.

#include <fstream>
#include <stdexcept>

#include "ixa/SimIxa.h"

namespace qelsim::ixasim {
namespace {

void PutLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

void PutBE32(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::string WavHeader(const IXA::SampleFormat& format, uint32_t dataBytes) {
    const uint32_t bytes = uint32_t(format.bytesPerSample);
    std::string h = "RIFF";
    PutLE(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    PutLE(h, 16, 4);
    PutLE(h, 1, 2);  // PCM
    PutLE(h, 1, 2);  // one channel
    PutLE(h, uint32_t(format.sampleRate), 4);
    PutLE(h, uint32_t(format.sampleRate) * bytes, 4);
    PutLE(h, bytes, 2);
    PutLE(h, bytes * 8, 2);
    h += "data";
    PutLE(h, dataBytes, 4);
    return h;
}

bool StartsWith(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> prefix) {
    if (b.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t v : prefix) {
        if (b[i++] != v) return false;
    }
    return true;
}

// The elementary stream the coded pictures form, told by their first bytes.
const char* CodedExtension(const std::vector<uint8_t>& b) {
    if (StartsWith(b, {0, 0, 1, 0xB3}) || StartsWith(b, {0, 0, 1, 0x00})) return ".m2v";
    if (StartsWith(b, {0, 0, 0, 1}) || StartsWith(b, {0, 0, 1})) return ".h264";
    if (StartsWith(b, {0x1F, 0x07})) return ".dv";
    return ".bin";
}

}  // namespace

std::string WriteTrackFile(const std::string& folder, uint32_t group, int32_t track,
                           const IxaTrackRecord& record) {
    std::string base = folder + "/g" + std::to_string(group) + "_t" + std::to_string(track);
    std::string head;
    std::string body(record.bytes.begin(), record.bytes.end());
    switch (record.format.kind) {
        case IXA::kSampleKindAudio:
            base += ".wav";
            head = WavHeader(record.format, uint32_t(body.size()));
            break;
        case IXA::kSampleKindData:
            base += ".anc";
            body.clear();
            for (const auto& w : record.writes) {
                PutBE32(body, w.size);
                body.append(reinterpret_cast<const char*>(record.bytes.data() + w.offset), w.size);
            }
            break;
        default:
            base += record.format.compressionId == 0 ? ".raw" : CodedExtension(record.bytes);
            break;
    }
    std::ofstream out(base, std::ios::binary | std::ios::trunc);
    out.write(head.data(), std::streamsize(head.size()));
    out.write(body.data(), std::streamsize(body.size()));
    if (!out) throw std::runtime_error("cannot write " + base);
    return base;
}

}  // namespace qelsim::ixasim

// The files a scripted writer's sample consumer leaves per track, so tests
// can read them back with ffprobe and ffmpeg.

#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "core/FourCC.h"
#include "ixa/SimIxa.h"

namespace qelsim::ixasim {
namespace {

// Turns what was recorded for one track into a file and returns the file's path. The record's kind
// picks the form: audio gets a 44-byte WAV header before its samples, data gets each write behind
// its length, and other kinds become a NUT file when they are uncompressed in a pixel layout known
// here, or else plain bytes under a fitting extension. The NUT branch writes and closes its own
// file through libavformat, while the other branches gather a head and a body that are written
// together at the end.
void PutLE(std::string& out, uint32_t value, int bytes) {
    // Lowest byte first; with two bytes the upper half of value is dropped, so 48000 (0xBB80) goes
    // out as 80 BB.
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Highest byte first, so 300 goes out as 00 00 01 2C.
void PutBE32(std::string& out, uint32_t value) {
    for (int i = 3; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

// Builds the header alone; the caller puts the samples after it. For three-byte samples at 48000
// Hz the byte rate is 144000, the block size 3 and the sample depth 24 bits.
std::string WavHeaderOf(const IXA::SampleFormat& format, uint32_t dataBytes) {
    const uint32_t bytes = uint32_t(format.bytesPerSample);
    std::string h = "RIFF";
    // The RIFF size leaves out its own tag and length: 44 header bytes less 8 gives the 36.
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

namespace {

// The length is checked first, so a short or empty buffer is no match instead of a read past its
// end.
bool StartsWith(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> prefix) {
    if (b.size() < prefix.size()) return false;
    size_t i = 0;
    for (uint8_t v : prefix) {
        if (b[i++] != v) return false;
    }
    return true;
}

}  // namespace

const char* CodedExtensionOf(const std::vector<uint8_t>& b) {
    // These must be tested before the next line, whose 00 00 01 prefix would match them too and
    // call the stream .h264.
    if (StartsWith(b, {0, 0, 1, 0xB3}) || StartsWith(b, {0, 0, 1, 0x00})) return ".m2v";
    if (StartsWith(b, {0, 0, 0, 1}) || StartsWith(b, {0, 0, 1})) return ".h264";
    if (StartsWith(b, {0x1F, 0x07})) return ".dv";
    if (StartsWith(b, {0, 0, 2, 0x80})) return ".dnxhd";  // VC-3 frame header prefix
    return ".bin";
}

namespace {

// AV_PIX_FMT_NONE tells WriteTrackFile that the layout cannot be described here, which sends
// uncompressed pictures to a .raw file instead.
AVPixelFormat RawPixelFormat(const IXA::SampleFormat& f) {
    const bool rgb = f.pixelFormat == FourCC("BGRA") || f.pixelFormat == FourCC("R888");
    if (rgb) return f.bitsPerComponent > 8 ? AV_PIX_FMT_BGRA64LE : AV_PIX_FMT_BGRA;
    if (f.pixelFormat == FourCC("Y422") && f.bitsPerComponent == 8) return AV_PIX_FMT_UYVY422;
    return AV_PIX_FMT_NONE;
}

// Uncompressed pictures as rawvideo in a NUT file, which tells its own
// pixel format, raster and rate to the readers.
void WriteRawVideo(const std::string& path, const IxaTrackRecord& record) {
    const IXA::SampleFormat& f = record.format;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()) < 0 || !out) {
        throw std::runtime_error("cannot make " + path);
    }
    // Frees the context on every way out, the throws below included. The file is closed first
    // because freeing the context does not close pb.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(out, [](AVFormatContext* c) {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    });
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (!stream) throw std::runtime_error("cannot make a stream of " + path);
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    stream->codecpar->format = RawPixelFormat(f);
    // NUT tells a raw picture's layout by its tag alone.
    stream->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(RawPixelFormat(f));
    stream->codecpar->width = f.width;
    stream->codecpar->height = f.height;
    const AVRational rate{f.rateNumerator > 0 ? f.rateNumerator : 25,
                          f.rateNumerator > 0 ? f.rateDenominator : 1};
    stream->time_base = av_inv_q(rate);
    stream->avg_frame_rate = rate;
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0) {
        throw std::runtime_error("cannot write " + path);
    }
    int64_t pts = 0;
    for (const auto& w : record.writes) {
        for (uint32_t i = 0; i < w.count; ++i) {
            // A write may hold several pictures of equal size: 3 pictures in 6000 bytes are read
            // at 0, 2000 and 4000 from the write's offset.
            const uint32_t size = w.size / (w.count ? w.count : 1);
            AVPacket* packet = av_packet_alloc();
            av_new_packet(packet, int(size));
            std::memcpy(packet->data, record.bytes.data() + w.offset + size_t(i) * size, size);
            packet->stream_index = stream->index;
            // pts counts pictures across all writes. It is rescaled because the muxer may replace
            // the stream's time base when it writes the header.
            packet->pts = packet->dts = av_rescale_q(pts++, av_inv_q(rate), stream->time_base);
            packet->duration = av_rescale_q(1, av_inv_q(rate), stream->time_base);
            packet->flags |= AV_PKT_FLAG_KEY;
            int result = av_interleaved_write_frame(out, packet);
            // Freed before the result is looked at, so the throw does not leak the packet.
            av_packet_free(&packet);
            if (result < 0) throw std::runtime_error("cannot write " + path);
        }
    }
    if (av_write_trailer(out) < 0) throw std::runtime_error("cannot finish " + path);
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
            head = WavHeaderOf(record.format, uint32_t(body.size()));
            break;
        case IXA::kSampleKindData:
            base += ".anc";
            // The plain copy is dropped and rebuilt with a size before each write, so a reader can
            // find the packet borders again.
            body.clear();
            for (const auto& w : record.writes) {
                PutBE32(body, w.size);
                body.append(reinterpret_cast<const char*>(record.bytes.data() + w.offset), w.size);
            }
            break;
        default:
            if (record.format.compressionId == 0 &&
                RawPixelFormat(record.format) != AV_PIX_FMT_NONE) {
                base += ".nut";
                WriteRawVideo(base, record);
                // Returns at once, since the stream below would truncate the finished file.
                return base;
            }
            base += record.format.compressionId == 0 ? ".raw" : CodedExtensionOf(record.bytes);
            break;
    }
    std::ofstream out(base, std::ios::binary | std::ios::trunc);
    out.write(head.data(), std::streamsize(head.size()));
    out.write(body.data(), std::streamsize(body.size()));
    // A stream keeps its error state, so this one check covers the open and both writes.
    if (!out) throw std::runtime_error("cannot write " + base);
    return base;
}

}  // namespace qelsim::ixasim

// The ASF file of the stand-in's writer, coded and written with FFmpeg: video
// inputs (UYVY) with the wmv2 coder, mono or stereo 16-bit PCM with wmav2,
// other PCM as it is. A sample is coded when it is written; its time (100 ns)
// is the packet's time.

#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "wm/WmSim.h"

namespace qelsim::wmsim {
namespace {

// FFmpeg reports errors as negative values; zero and positive results pass. The exception carries
// the failed step and FFmpeg's own text.
void Check(int result, const char* what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(std::string(what) + ": " + text);
    }
}

// FFmpeg's free functions take the address of the pointer to null it, so these deleters pass their
// own copy.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The two-letter (ISO 639-1) language of an RFC 1766 name, for the muxer.
std::string LanguageOf(const std::string& rfc1766) {
    // "en-US" gives "en". Without a dash, find returns npos and substr keeps the whole name.
    const size_t dash = rfc1766.find('-');
    return rfc1766.substr(0, dash);
}

}  // namespace

// The state behind AsfOutput. Each input becomes one Track in the order given, so an input's
// number is its index in tracks. Write feeds a track's coder, whose packets go through
// WritePackets to Put; PCM without a coder goes straight to Put.
struct AsfOutput::Impl {
    struct Track {
        AVStream* stream = nullptr;
        std::unique_ptr<AVCodecContext, CodecFree> coder;  // null: PCM copied
        bool video = false;
        int32_t width = 0, height = 0;
        int32_t channels = 0, bytesPerSample = 0, blockAlign = 0;
        // Not freed by Track itself but by ~Impl for the tracks in the list, so moving a Track may
        // leave a copy of the pointer behind.
        SwsContext* scaler = nullptr;
        std::unique_ptr<AVFrame, FrameFree> frame;
        // The time of the last packet written; -1 lets the first one be at 0.
        int64_t lastMs = -1;
    };
    AVFormatContext* format = nullptr;
    std::vector<Track> tracks;
    // One packet, reused for all tracks: Put has to empty it before the next one is filled.
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    bool headerWritten = false;
    bool finished = false;

    // Also runs when the AsfOutput constructor throws, as mp_impl is complete by then. The file is
    // closed before the context that holds pb is freed; after a successful Finish pb is already
    // null. No trailer is written here.
    ~Impl() {
        for (Track& t : tracks) sws_freeContext(t.scaler);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    void AddVideo(const Input& in) {
        if (in.type.format.size() < sizeof(VIDEOINFOHEADER))
            throw std::runtime_error("no video format");
        VIDEOINFOHEADER v;
        // Copied out, since the format is a plain byte buffer that need not be aligned for the
        // struct.
        std::memcpy(&v, in.type.format.data(), sizeof v);
        Track t;
        t.video = true;
        t.width = v.bmiHeader.biWidth;
        // A negative height in a bitmap header marks the row order; only its size counts here, so
        // -480 gives 480.
        t.height = v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight;
        // UYVY shares its colour values between two neighbouring pixels, so the width has to be
        // even.
        if (t.width <= 0 || t.height <= 0 || t.width % 2 != 0 || v.AvgTimePerFrame <= 0)
            throw std::runtime_error("bad video format");
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        if (codec == nullptr) throw std::runtime_error("no wmv2 coder");
        t.coder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = t.coder.get();
        c->width = t.width;
        c->height = t.height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // AvgTimePerFrame is in 100 ns: 400000 is 0.04 s, which gives a time base of 1/25 and a
        // frame rate of 25.
        c->time_base = av_d2q(double(v.AvgTimePerFrame) / 1e7, 65535);
        c->framerate = av_inv_q(c->time_base);
        c->gop_size = 12;
        // Constant quality: with this flag the coder takes its quantiser, here 3, from
        // global_quality instead of aiming at a bit rate.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 3;
        if (in.aspectX > 0 && in.aspectY > 0) c->sample_aspect_ratio = {in.aspectX, in.aspectY};
        // Like the other settings, this has to be made before avcodec_open2, which reads them.
        if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(c, codec, nullptr), "wmv2");
        // The size stays the same; only the pixel format changes, from packed UYVY to planar YUV
        // 4:2:0.
        t.scaler = sws_getContext(t.width, t.height, AV_PIX_FMT_UYVY422, t.width, t.height,
                                  AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (t.scaler == nullptr) throw std::runtime_error("no scaler");
        t.frame.reset(av_frame_alloc());
        t.frame->format = c->pix_fmt;
        t.frame->width = t.width;
        t.frame->height = t.height;
        // Allocates by the format and size set just above, so those have to come first.
        Check(av_frame_get_buffer(t.frame.get(), 0), "frame");
        Finish(t, in);
    }

    void AddAudio(const Input& in) {
        if (in.type.format.size() < sizeof(WAVEFORMATEX))
            throw std::runtime_error("no audio format");
        WAVEFORMATEX w;
        std::memcpy(&w, in.type.format.data(), sizeof w);
        Track t;
        t.channels = w.nChannels;
        // Rounded up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
        t.bytesPerSample = (w.wBitsPerSample + 7) / 8;
        t.blockAlign = w.nBlockAlign;
        // The block size must match exactly, so samples padded into wider containers are refused.
        // The limits on bytesPerSample also keep the index into kPcm in range.
        if (t.channels < 1 || t.channels > 8 || w.nSamplesPerSec == 0 || t.bytesPerSample < 1 ||
            t.bytesPerSample > 4 || t.blockAlign != t.channels * t.bytesPerSample)
            throw std::runtime_error("bad audio format");
        AVChannelLayout layout;
        av_channel_layout_default(&layout, t.channels);
        if (t.channels <= 2 && t.bytesPerSample == 2) {
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
            if (codec == nullptr) throw std::runtime_error("no wmav2 coder");
            t.coder.reset(avcodec_alloc_context3(codec));
            AVCodecContext* c = t.coder.get();
            // The coder takes float samples with one plane per channel; Write converts to that.
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = int(w.nSamplesPerSec);
            Check(av_channel_layout_copy(&c->ch_layout, &layout), "layout");
            c->bit_rate = 64000 * t.channels;
            c->time_base = {1, c->sample_rate};
            Check(avcodec_open2(c, codec, nullptr), "wmav2");
            t.frame.reset(av_frame_alloc());
            t.frame->format = c->sample_fmt;
            // The coder sets frame_size when it is opened, so the frame can only be sized now.
            t.frame->nb_samples = c->frame_size;
            Check(av_channel_layout_copy(&t.frame->ch_layout, &layout), "layout");
            t.frame->sample_rate = c->sample_rate;
            Check(av_frame_get_buffer(t.frame.get(), 0), "frame");
            Finish(t, in);
            return;
        }
        // With no coder to copy parameters from, the stream's are filled in by hand.
        AVStream* s = avformat_new_stream(format, nullptr);
        if (s == nullptr) throw std::runtime_error("no stream");
        AVCodecParameters* p = s->codecpar;
        p->codec_type = AVMEDIA_TYPE_AUDIO;
        static constexpr AVCodecID kPcm[] = {AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE,
                                             AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE};
        p->codec_id = kPcm[t.bytesPerSample - 1];
        p->sample_rate = int(w.nSamplesPerSec);
        Check(av_channel_layout_copy(&p->ch_layout, &layout), "layout");
        p->bits_per_coded_sample = 8 * t.bytesPerSample;
        p->block_align = t.blockAlign;
        // Widened first, as the product can pass 32 bits. Six 16-bit channels at 48000 give 12 *
        // 48000 * 8 = 4608000.
        p->bit_rate = int64_t(t.blockAlign) * w.nSamplesPerSec * 8;
        t.stream = s;
        if (!in.language.empty())
            av_dict_set(&s->metadata, "language", LanguageOf(in.language).c_str(), 0);
        tracks.push_back(std::move(t));
    }

    void Finish(Track& t, const Input& in) {
        AVStream* s = avformat_new_stream(format, nullptr);
        if (s == nullptr) throw std::runtime_error("no stream");
        // Needs the opened coder, as opening may add header data that the stream has to carry.
        Check(avcodec_parameters_from_context(s->codecpar, t.coder.get()), "parameters");
        // Only a wish: avformat_write_header may choose another time base, so Put converts to the
        // stream's own value each time.
        s->time_base = t.coder->time_base;
        if (t.video) s->sample_aspect_ratio = t.coder->sample_aspect_ratio;
        if (!in.language.empty())
            av_dict_set(&s->metadata, "language", LanguageOf(in.language).c_str(), 0);
        t.stream = s;
        tracks.push_back(std::move(t));
    }

    void WritePackets(Track& t, int64_t ms, int64_t durationMs) {
        for (;;) {
            const int got = avcodec_receive_packet(t.coder.get(), packet.get());
            // EAGAIN means that the coder wants another frame first, so one frame may give no
            // packet, one or several. Several are spaced by durationMs.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            Check(got, "coding");
            Put(t, ms, durationMs);
            ms += durationMs;
        }
    }

    void Put(Track& t, int64_t ms, int64_t durationMs) {
        // Times in milliseconds, the muxer's unit; never going back.
        if (ms <= t.lastMs) ms = t.lastMs + 1;
        // A packet at 40 after one at 40 is moved to 41, and the next is compared with 41.
        t.lastMs = ms;
        packet->stream_index = t.stream->index;
        // Decoding and display times are the same, since the coders used here do not reorder
        // frames.
        packet->pts = packet->dts = av_rescale_q(ms, {1, 1000}, t.stream->time_base);
        packet->duration = av_rescale_q(durationMs, {1, 1000}, t.stream->time_base);
        // Interleaved by time: an ASF packet holds payloads in time order.
        Check(av_interleaved_write_frame(format, packet.get()), "write");
        av_packet_unref(packet.get());
    }
};

// Streams have to exist before the header is written, and the header needs the open file, hence
// the order of the steps. Any failure throws.
AsfOutput::AsfOutput(const std::string& posixPath, const std::vector<Input>& inputs)
    : mp_impl(std::make_unique<Impl>()) {
    Impl& d = *mp_impl;
    av_log_set_level(AV_LOG_ERROR);  // the coders' notes are no errors of the export
    Check(avformat_alloc_output_context2(&d.format, nullptr, "asf", posixPath.c_str()), "asf");
    for (const Input& in : inputs) {
        // Every type other than video is treated as audio, and AddAudio throws if the format does
        // not fit.
        if (in.type.majortype == WMMEDIATYPE_Video) {
            d.AddVideo(in);
        } else {
            d.AddAudio(in);
        }
    }
    // Opened only after all inputs were accepted, so a bad format does not touch an existing file.
    Check(avio_open(&d.format->pb, posixPath.c_str(), AVIO_FLAG_WRITE), "open");
    Check(avformat_write_header(d.format, nullptr), "header");
    d.headerWritten = true;
}

// Defined here because destroying mp_impl needs the complete Impl.
AsfOutput::~AsfOutput() = default;

void AsfOutput::Write(uint32_t input, uint64_t time, const uint8_t* data, size_t size) {
    Impl& d = *mp_impl;
    if (input >= d.tracks.size() || d.finished) throw std::runtime_error("no such input");
    Impl::Track& t = d.tracks[input];
    // From 100 ns to milliseconds, rounding down: 419999 gives 41.
    const auto ms = int64_t(time / 10000);
    if (t.video) {
        // UYVY takes two bytes per pixel and rows without padding: 640 x 480 needs 614400 bytes.
        if (size != size_t(t.width) * t.height * 2) throw std::runtime_error("frame size");
        // The coder may still hold a reference to the last frame's buffer; this gives the frame a
        // new one in that case.
        Check(av_frame_make_writable(t.frame.get()), "frame");
        const uint8_t* src[1] = {data};
        const int stride[1] = {t.width * 2};
        sws_scale(t.scaler, src, stride, 0, t.height, t.frame->data, t.frame->linesize);
        // In the coder's time base: at 1/25, 80 ms become frame 2.
        t.frame->pts = av_rescale_q(ms, {1, 1000}, t.coder->time_base);
        Check(avcodec_send_frame(t.coder.get(), t.frame.get()), "coding");
        d.WritePackets(t, ms, int64_t(av_q2d(t.coder->time_base) * 1000));
        return;
    }
    // Only whole blocks, one sample for each channel, are accepted.
    if (size % size_t(t.blockAlign) != 0) throw std::runtime_error("audio size");
    const auto samples = int64_t(size / size_t(t.blockAlign));
    if (!t.coder) {
        d.packet->data = nullptr;
        Check(av_new_packet(d.packet.get(), int(size)), "packet");
        std::memcpy(d.packet->data, data, size);
        // The duration follows from the data: 4800 samples at 48000 last 100 ms.
        d.Put(t, ms, samples * 1000 / t.stream->codecpar->sample_rate);
        return;
    }
    // 16-bit interleaved PCM into frames of the coder's size; the last one padded.
    AVCodecContext* c = t.coder.get();
    const int frameSize = c->frame_size;
    // With frames of 2048, 5000 samples go out as three frames starting at 0, 2048 and 4096; the
    // last holds 904 samples and 1144 zeros.
    for (int64_t first = 0; first < samples; first += frameSize) {
        Check(av_frame_make_writable(t.frame.get()), "frame");
        const int64_t n = std::min<int64_t>(frameSize, samples - first);
        for (int ch = 0; ch < t.channels; ++ch) {
            auto* out = reinterpret_cast<float*>(t.frame->data[ch]);
            for (int64_t k = 0; k < frameSize; ++k) {
                int16_t v = 0;
                // memcpy, because data need not be aligned for int16_t. Beyond n, v stays 0 and
                // pads the frame.
                if (k < n) std::memcpy(&v, data + (first + k) * t.blockAlign + ch * 2, 2);
                // Maps -32768 to -1.0 and 32767 to just under 1.0.
                out[k] = float(v) / 32768.0f;
            }
        }
        // Each frame's time is counted from the start of this call: at 48000, the one starting at
        // sample 2048 comes 42 ms after ms.
        const int64_t at = ms + first * 1000 / c->sample_rate;
        t.frame->pts = at * c->sample_rate / 1000;
        Check(avcodec_send_frame(c, t.frame.get()), "coding");
        d.WritePackets(t, at, int64_t(frameSize) * 1000 / c->sample_rate);
    }
}

void AsfOutput::Finish() {
    Impl& d = *mp_impl;
    if (d.finished) return;
    // Set before the steps that can fail, so after an error a second call does nothing and Write
    // still refuses data.
    d.finished = true;
    // The trailer goes through pb, so it has to be written before the file is closed.
    Check(av_write_trailer(d.format), "trailer");
    Check(avio_closep(&d.format->pb), "close");
}

}  // namespace qelsim::wmsim

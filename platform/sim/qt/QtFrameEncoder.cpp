// Rendered frames coded with libavcodec, or kept raw.

#include "qt/QtFrameEncoder.h"

#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "core/FourCC.h"

namespace qelsim::qtsim {
namespace {

constexpr int32_t kCodecSizeErr = -8963;
constexpr int32_t kNoCodecErr = -8961;

// Each frame comes out at once as one sample, a plain copy of the input, so there is never
// anything left to flush.
class RawEncoder : public FrameEncoder {
public:
    RawEncoder(int32_t width, int32_t height) : m_bytes(size_t(width) * size_t(height) * 4) {}
    uint32_t FourChar() const override { return FourCC("raw "); }
    int16_t Depth() const override { return 32; }
    std::string CompressorName() const override { return "None"; }
    std::vector<std::vector<uint8_t>> Encode(const uint8_t* argb) override {
        return {std::vector<uint8_t>(argb, argb + m_bytes)};
    }
    std::vector<std::vector<uint8_t>> Flush() override { return {}; }

private:
    size_t m_bytes;
};

struct Coding {
    uint32_t fourChar;
    const char* encoder;
    AVPixelFormat pixelFormat;
    const char* profile;  // private option "profile", or null
    const char* name;
};

// Links each codec to a libavcodec encoder, found by name, and to the pixel format that frames are
// converted to for it. The ProRes entries share one encoder and differ by profile. A codec that is
// not listed here is exported as raw frames.
constexpr Coding kCodings[] = {
    {FourCC("jpeg"), "mjpeg", AV_PIX_FMT_YUVJ422P, nullptr, "Photo - JPEG"},
    {FourCC("apco"), "prores_ks", AV_PIX_FMT_YUV422P10LE, "proxy", "Apple ProRes 422 Proxy"},
    {FourCC("apcs"), "prores_ks", AV_PIX_FMT_YUV422P10LE, "lt", "Apple ProRes 422 LT"},
    {FourCC("apcn"), "prores_ks", AV_PIX_FMT_YUV422P10LE, "standard", "Apple ProRes 422"},
    {FourCC("apch"), "prores_ks", AV_PIX_FMT_YUV422P10LE, "hq", "Apple ProRes 422 HQ"},
    {FourCC("ap4h"), "prores_ks", AV_PIX_FMT_YUV444P10LE, "4444", "Apple ProRes 4444"},
    {FourCC("dvc "), "dvvideo", AV_PIX_FMT_YUV411P, nullptr, "DV - NTSC"},
    {FourCC("dvcp"), "dvvideo", AV_PIX_FMT_YUV420P, nullptr, "DV - PAL"},
    {FourCC("AVdn"), "dnxhd", AV_PIX_FMT_YUV422P, "dnxhr_sq", "Avid DNxHD Codec"},
};

// The libav free functions take the address of a pointer and set it to null. Here that is the
// deleter's own parameter, so the unique_ptr is not disturbed.
struct ContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

class AvEncoder : public FrameEncoder {
public:
    AvEncoder(const Coding& coding, int32_t width, int32_t height)
        : m_coding(coding), m_width(width), m_height(height) {}

    // Has to succeed before Encode or Flush, which use the context, frame, packet and scaler
    // without checking them; For hands out no encoder whose Open failed. Answers 0 or one of the
    // two error codes above.
    int32_t Open(int32_t timeScale, int32_t frameDuration) {
        const AVCodec* codec = avcodec_find_encoder_by_name(m_coding.encoder);
        if (!codec) return kNoCodecErr;
        m_context.reset(avcodec_alloc_context3(codec));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_context || !m_frame || !m_packet) return kNoCodecErr;
        m_context->width = m_width;
        m_context->height = m_height;
        m_context->pix_fmt = m_coding.pixelFormat;
        // The time base is the length of one frame, for example 24/600 of a second, so time stamps
        // simply count frames.
        m_context->time_base = AVRational{frameDuration, timeScale};
        m_context->framerate = AVRational{timeScale, frameDuration};
        // A group size of 0 asks for intra frames only, so that each sample can be decoded without
        // its neighbours.
        m_context->gop_size = 0;
        m_context->thread_count = 1;
        // The profile is an option of the encoder itself and is read when the codec opens, so it
        // must be set before that.
        if (m_coding.profile) av_opt_set(m_context->priv_data, "profile", m_coding.profile, 0);
        // A refusal here is reported as a size error: the DV encoder, for one, accepts only
        // certain frame sizes.
        if (avcodec_open2(m_context.get(), codec, nullptr) < 0) return kCodecSizeErr;
        m_frame->format = m_coding.pixelFormat;
        m_frame->width = m_width;
        m_frame->height = m_height;
        // The buffer is laid out from the format, width and height, so these have to be set first.
        if (av_frame_get_buffer(m_frame.get(), 0) < 0) return kNoCodecErr;
        // Source and target have the same size, so this converts the pixel format and does not
        // resize.
        m_scale.reset(sws_getContext(m_width, m_height, AV_PIX_FMT_ARGB, m_width, m_height,
                                     m_coding.pixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
        return m_scale ? 0 : kNoCodecErr;
    }

    uint32_t FourChar() const override { return m_coding.fourChar; }
    int16_t Depth() const override { return 24; }
    std::string CompressorName() const override { return m_coding.name; }

    std::vector<std::vector<uint8_t>> Encode(const uint8_t* argb) override {
        // The encoder may still hold a reference to the pixels of the frame sent before. This call
        // gives the frame a buffer of its own in that case, so that the conversion does not
        // overwrite them.
        if (av_frame_make_writable(m_frame.get()) < 0)
            throw std::runtime_error("frame not writable");
        const uint8_t* planes[1] = {argb};
        // The input is one packed plane of 4 bytes a pixel with no padding between rows: 1920
        // pixels make 7680 bytes.
        const int strides[1] = {m_width * 4};
        sws_scale(m_scale.get(), planes, strides, 0, m_height, m_frame->data, m_frame->linesize);
        m_frame->pts = m_pts++;
        return Drain(m_frame.get());
    }
    // A null frame tells libavcodec that the stream has ended. It takes no more frames after that,
    // so Flush comes last.
    std::vector<std::vector<uint8_t>> Flush() override { return Drain(nullptr); }

private:
    std::vector<std::vector<uint8_t>> Drain(AVFrame* frame) {
        std::vector<std::vector<uint8_t>> samples;
        // Only a refused frame is an error; a refused end of stream is passed over, and what is
        // ready is still collected.
        if (avcodec_send_frame(m_context.get(), frame) < 0 && frame) {
            throw std::runtime_error("the coder refused a frame");
        }
        // The loop ends on the first answer other than 0, which includes the normal "needs more
        // input" and "end of stream". The bytes are copied before the unref, which gives up the
        // packet's data.
        while (avcodec_receive_packet(m_context.get(), m_packet.get()) == 0) {
            samples.emplace_back(m_packet->data, m_packet->data + m_packet->size);
            av_packet_unref(m_packet.get());
        }
        return samples;
    }

    // Refers to an entry of kCodings, which lasts as long as the program.
    const Coding& m_coding;
    int32_t m_width;
    int32_t m_height;
    int64_t m_pts = 0;
    std::unique_ptr<AVCodecContext, ContextDeleter> m_context;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::unique_ptr<SwsContext, ScaleDeleter> m_scale;
};

}  // namespace

std::unique_ptr<FrameEncoder> FrameEncoder::For(uint32_t codec, int32_t width, int32_t height,
                                                int32_t timeScale, int32_t frameDuration,
                                                int32_t* result) {
    *result = 0;
    // Checked for raw frames too: the values go into a byte count or into fractions, where zero or
    // a negative number has no meaning.
    if (width <= 0 || height <= 0 || timeScale <= 0 || frameDuration <= 0) {
        *result = kCodecSizeErr;
        return nullptr;
    }
    for (const Coding& coding : kCodings) {
        if (coding.fourChar != codec) continue;
        auto encoder = std::make_unique<AvEncoder>(coding, width, height);
        *result = encoder->Open(timeScale, frameDuration);
        if (*result != 0) return nullptr;
        return encoder;
    }
    // No coding matched, so the frames stay raw and the result stays 0. The caller learns of it
    // from FourChar.
    return std::make_unique<RawEncoder>(width, height);
}

}  // namespace qelsim::qtsim

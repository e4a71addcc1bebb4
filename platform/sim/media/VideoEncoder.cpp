// The stand-in's video encoders over libavcodec.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include "core/FourCC.h"
#include "core/XError.h"
#include "qelsim/MediaEncode.h"

namespace qelsim {
namespace {

[[noreturn]] void Unable(const std::string& what) {
    +XError("CORE_UNABLE_TO_DO").AddParam("str what", what);
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

// Position of the first start code 00 00 01 xx with xx == code, or -1.
ptrdiff_t FindStartCode(const uint8_t* data, size_t size, uint8_t code) {
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == code) {
            return ptrdiff_t(i);
        }
    }
    return -1;
}

// MPEG-2: type and temporal reference from the picture header, GOP start from
// a GOP header before it.
void DescribeMpeg2(CodedPicture& p) {
    const ptrdiff_t at = FindStartCode(p.bytes.data(), p.bytes.size(), 0x00);
    if (at < 0 || size_t(at) + 6 > p.bytes.size())
        Unable("MPEG-2 picture without a picture header");
    const uint8_t* h = p.bytes.data() + at;
    p.temporalReference = (h[4] << 2) | (h[5] >> 6);
    const int type = (h[5] >> 3) & 7;
    if (type < 1 || type > 3) Unable("MPEG-2 picture of an unknown coding type");
    p.type = PictureType(type);
    p.keyFrame = p.type == PictureType::I;
    const ptrdiff_t gop = FindStartCode(p.bytes.data(), size_t(at), 0xB8);
    p.gopStart = gop >= 0;
}

AVPixelFormat PixelFormatOf(const EncoderSettings& s) {
    if (s.codec == VideoCodec::Vc3) {
        return s.vc3Profile == Vc3Profile::Hqx ? AV_PIX_FMT_YUV422P10 : AV_PIX_FMT_YUV422P;
    }
    switch (s.chroma) {
        case ChromaFormat::k420:
            return AV_PIX_FMT_YUV420P;
        case ChromaFormat::k422:
            return AV_PIX_FMT_YUV422P;
        case ChromaFormat::k411:
            return AV_PIX_FMT_YUV411P;
    }
    return AV_PIX_FMT_NONE;
}

const char* EncoderName(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::Mpeg2:
            return "mpeg2video";
        case VideoCodec::Dv:
            return "dvvideo";
        case VideoCodec::Avc:
            return "libx264";
        case VideoCodec::Vc3:
            return "dnxhd";
    }
    return "";
}

void SetOption(AVCodecContext* c, const char* name, const std::string& value) {
    const int rc = av_opt_set(c, name, value.c_str(), AV_OPT_SEARCH_CHILDREN);
    if (rc < 0) Unable(std::string("encoder option ") + name + ": " + AvError(rc));
}

const char* Vc3ProfileName(Vc3Profile profile) {
    switch (profile) {
        case Vc3Profile::Lb:
            return "dnxhr_lb";
        case Vc3Profile::Sq:
            return "dnxhr_sq";
        case Vc3Profile::Hq:
            return "dnxhr_hq";
        case Vc3Profile::Hqx:
            return "dnxhr_hqx";
    }
    return "";
}

void Configure(AVCodecContext* c, const EncoderSettings& s) {
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = PixelFormatOf(s);
    c->time_base = AVRational{s.rateDen, s.rateNum};
    c->framerate = AVRational{s.rateNum, s.rateDen};
    // The sample aspect ratio that gives the display aspect over the whole
    // coded raster.
    av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den,
              int64_t(s.aspectNum) * s.height, int64_t(s.aspectDen) * s.width, 1 << 16);
    c->thread_count = 1;  // deterministic output
    c->gop_size = s.gopLength;
    c->max_b_frames = s.bFrames;
    if (s.codec == VideoCodec::Vc3) {
        // The profile fixes the rate; DNxHR codes frames only.
        SetOption(c, "profile", Vc3ProfileName(s.vc3Profile));
        return;
    }
    if (s.interlaced) c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    if (s.closedGop) c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (s.codec == VideoCodec::Dv) return;

    c->bit_rate = s.bitRate;
    c->rc_max_rate = s.maxRate ? s.maxRate : s.bitRate;
    // No minimum rate for the coder: its own stuffing cannot fill small or
    // simple pictures; a constant rate is made by Stuff instead.
    if (s.vbvBits) {
        c->rc_buffer_size = int(s.vbvBits);
        c->rc_initial_buffer_occupancy = int(s.vbvBits);
    }
    if (s.codec == VideoCodec::Mpeg2) {
        c->profile = (s.mpeg2ProfileAndLevel >> 4) & 7;
        c->level = s.mpeg2ProfileAndLevel & 0x0F;
        // A fixed GOP: no I pictures at scene changes.
        if (!s.sceneDetection) SetOption(c, "sc_threshold", "1000000000");
        if (!s.gopTimecode.empty()) SetOption(c, "gop_timecode", s.gopTimecode);
        // ffmpeg ends a closed GOP early on an anchor; closed GOPs of exactly N
        // pictures come from forcing every N-th picture to I (see Encode).
        if (s.closedGop && s.gopLength > 1) c->gop_size = 1 << 20;
        if (s.gopLength == 1) {
            c->flags |= AV_CODEC_FLAG_LOW_DELAY;
            c->qmax = 28;  // the most that non-linear quantisation takes
            SetOption(c, "intra_vlc", "1");
            SetOption(c, "non_linear_quant", "1");
        }
        return;
    }
    // AVC
    c->profile = s.chroma == ChromaFormat::k422 ? FF_PROFILE_H264_HIGH_422 : FF_PROFILE_H264_HIGH;
    SetOption(c, "preset", "veryfast");
    std::string params = "keyint=" + std::to_string(s.gopLength) +
                         ":min-keyint=" + std::to_string(s.gopLength) +
                         (s.sceneDetection ? "" : ":scenecut=0") +
                         ":b-adapt=0:b-pyramid=none:repeat-headers=1:aud=1:open-gop=0";
    if (s.interlaced) params += s.topFieldFirst ? ":tff=1" : ":bff=1";
    SetOption(c, "x264-params", params);
}

// Y422 (Cb Y0 Cr Y1) lines into the codec's planes. 4:2:0 chroma lines come
// from their own field when the picture is interlaced.
// Planes of more than 8 bits take each 8-bit level shifted up.
void Put(AVFrame* f, int plane, int32_t y, int32_t x, uint8_t value, int shift) {
    uint8_t* line = f->data[plane] + y * f->linesize[plane];
    if (shift == 0) {
        line[x] = value;
    } else {
        reinterpret_cast<uint16_t*>(line)[x] = uint16_t(value << shift);
    }
}

void FillPlanes(const PictureLayout& in, const uint8_t* src, const EncoderSettings& s, AVFrame* f) {
    const size_t row = PictureRowBytes(in);
    const int shift = f->format == AV_PIX_FMT_YUV422P10 ? 2 : 0;
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* line = src + size_t(y) * row;
        for (int32_t x = 0; x < in.width; ++x) Put(f, 0, y, x, line[2 * x + 1], shift);
    }
    const int hStep = s.chroma == ChromaFormat::k411 ? 4 : 2;
    const int chromaLines = s.chroma == ChromaFormat::k420 ? in.height / 2 : in.height;
    for (int32_t cy = 0; cy < chromaLines; ++cy) {
        int32_t y = cy;
        if (s.chroma == ChromaFormat::k420) y = s.interlaced ? 4 * (cy / 2) + cy % 2 : 2 * cy;
        const uint8_t* line = src + size_t(y) * row;
        for (int32_t cx = 0; cx * hStep < in.width; ++cx) {
            const size_t pair = size_t(cx * hStep / 2) * 4;
            Put(f, 1, cy, cx, line[pair], shift);
            Put(f, 2, cy, cx, line[pair + 2], shift);
        }
    }
}

}  // namespace

struct VideoEncoder::Impl {
    EncoderSettings settings;
    PictureLayout layout;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    int64_t framesIn = 0;
    int64_t picturesOut = 0;
    int64_t gopKeyFrame = 0;  // display index of the last AVC key frame
    double vbvFullness = 0;   // bits in the decoder's buffer before the next picture
    bool flushed = false;

    std::vector<CodedPicture> Send(const AVFrame* frame) {
        if (flushed) Unable("encoder already flushed");
        const int rc = avcodec_send_frame(context.get(), frame);
        if (rc < 0) Unable("encoding failed: " + AvError(rc));
        std::vector<CodedPicture> out;
        for (;;) {
            const int r = avcodec_receive_packet(context.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            if (r < 0) Unable("encoding failed: " + AvError(r));
            out.push_back(Describe(*packet));
            av_packet_unref(packet.get());
        }
        return out;
    }

    CodedPicture Describe(const AVPacket& pkt) {
        CodedPicture p;
        p.bytes.assign(pkt.data, pkt.data + pkt.size);
        p.frame = pkt.pts;
        p.decodeIndex = picturesOut++;
        switch (settings.codec) {
            case VideoCodec::Mpeg2:
                DescribeMpeg2(p);
                Pad(p);
                Stuff(p);
                break;
            case VideoCodec::Dv:
            case VideoCodec::Vc3:
                p.keyFrame = p.gopStart = true;
                break;
            case VideoCodec::Avc: {
                size_t size = 0;
                const uint8_t* stats =
                    av_packet_get_side_data(&pkt, AV_PKT_DATA_QUALITY_STATS, &size);
                const int type = (stats && size > 4) ? int(stats[4]) : int(AV_PICTURE_TYPE_I);
                p.type = type == AV_PICTURE_TYPE_B   ? PictureType::B
                         : type == AV_PICTURE_TYPE_P ? PictureType::P
                                                     : PictureType::I;
                p.keyFrame = p.gopStart = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
                if (p.keyFrame) gopKeyFrame = p.frame;
                p.temporalReference = int32_t(p.frame - gopKeyFrame);
                break;
            }
        }
        return p;
    }

    // Constant rate: the decoder's buffer fills at the bit rate and must not
    // overflow, so a picture too small for that carries zero stuffing (allowed
    // before the next start code), as a constant-rate coder writes it.
    void Stuff(CodedPicture& p) {
        const EncoderSettings& s = settings;
        if (s.fixedPictureBytes || !s.vbvBits || s.minRate == 0 || s.minRate != s.maxRate) return;
        const double perPicture = double(s.bitRate) * s.rateDen / s.rateNum;
        if (p.decodeIndex == 0) vbvFullness = double(s.vbvBits);
        vbvFullness -= 8.0 * double(p.bytes.size());
        const double excess = vbvFullness + perPicture - double(s.vbvBits);
        if (excess > 0) {
            const auto bytes = size_t(std::ceil(excess / 8));
            p.bytes.resize(p.bytes.size() + bytes, 0);
            vbvFullness -= 8.0 * double(bytes);
        }
        vbvFullness += perPicture;
    }

    void Pad(CodedPicture& p) const {
        const auto fixed = size_t(settings.fixedPictureBytes);
        if (fixed == 0) return;
        if (p.bytes.size() > fixed) {
            Unable("picture of " + std::to_string(p.bytes.size()) +
                   " bytes exceeds the fixed size " + std::to_string(fixed));
        }
        p.bytes.resize(fixed, 0);
    }

    // The sequence end code closes the last picture; a fixed-size picture keeps
    // its size (the code replaces stuffing).
    void EndSequence(CodedPicture& last) const {
        if (settings.fixedPictureBytes == 0) {
            last.bytes.insert(last.bytes.end(), std::begin(kSequenceEndCode),
                              std::end(kSequenceEndCode));
            return;
        }
        const size_t at = last.bytes.size() - sizeof kSequenceEndCode;
        const bool room = std::all_of(last.bytes.begin() + ptrdiff_t(at), last.bytes.end(),
                                      [](uint8_t b) { return b == 0; });
        if (!room) Unable("no room for the sequence end code in the fixed-size picture");
        std::memcpy(last.bytes.data() + at, kSequenceEndCode, sizeof kSequenceEndCode);
    }
};

VideoEncoder::VideoEncoder(const EncoderSettings& s) : m_impl(std::make_unique<Impl>()) {
    m_impl->settings = s;
    PictureLayout& l = m_impl->layout;
    l.pixelFormat = FourCC("Y422");
    l.componentBits = 8;
    l.width = s.width;
    l.height = s.height;
    l.fieldCount = s.interlaced ? 2 : 1;
    l.frameLayout = FourCC("IFLD");
    l.blankTop = s.blankTop;
    l.fieldOneTopped = !s.interlaced || s.topFieldFirst;
    try {
        CheckPictureLayout(l);
    } catch (const std::exception& e) {
        Unable(e.what());
    }

    av_log_set_level(AV_LOG_ERROR);  // the encoders' notes are not the tests' output
    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(s.codec));
    if (!codec) Unable(std::string("no encoder ") + EncoderName(s.codec));
    m_impl->context.reset(avcodec_alloc_context3(codec));
    m_impl->packet.reset(av_packet_alloc());
    if (!m_impl->context || !m_impl->packet) Unable("out of memory");
    Configure(m_impl->context.get(), s);
    const int rc = avcodec_open2(m_impl->context.get(), codec, nullptr);
    if (rc < 0) Unable(std::string("cannot open ") + EncoderName(s.codec) + ": " + AvError(rc));
}

VideoEncoder::~VideoEncoder() = default;

const EncoderSettings& VideoEncoder::Settings() const { return m_impl->settings; }

PictureLayout VideoEncoder::InputLayout() const { return m_impl->layout; }

std::vector<CodedPicture> VideoEncoder::Encode(const uint8_t* picture) {
    const EncoderSettings& s = m_impl->settings;
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame) Unable("out of memory");
    frame->format = PixelFormatOf(s);
    frame->width = s.width;
    frame->height = s.height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) Unable("out of memory");
    FillPlanes(m_impl->layout, picture, s, frame.get());
    if (s.codec == VideoCodec::Mpeg2 && s.closedGop && m_impl->framesIn % s.gopLength == 0) {
        frame->pict_type = AV_PICTURE_TYPE_I;
    }
    frame->pts = m_impl->framesIn++;
    const bool fields = s.interlaced && s.codec != VideoCodec::Vc3;
    frame->interlaced_frame = fields ? 1 : 0;
    frame->top_field_first = fields && s.topFieldFirst ? 1 : 0;
    return m_impl->Send(frame.get());
}

std::vector<CodedPicture> VideoEncoder::EncodeGenerated(uint32_t sourceId, int64_t frame) {
    std::vector<uint8_t> picture(PictureBytes(m_impl->layout));
    RenderPicture(sourceId, frame, m_impl->layout, picture.data());
    return Encode(picture.data());
}

std::vector<CodedPicture> VideoEncoder::Flush() {
    std::vector<CodedPicture> out = m_impl->Send(nullptr);
    m_impl->flushed = true;
    if (!out.empty() && m_impl->settings.codec == VideoCodec::Mpeg2) {
        m_impl->EndSequence(out.back());
    }
    return out;
}

}  // namespace qelsim

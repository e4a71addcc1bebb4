// The AVI writer's bitmaps, output formats, compressors and audio converter.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "avi/AVIFile.h"
#include "core/Memory.h"
#include "core/XError.h"
#include "qelsim/Avi.h"

#include "AviInternal.h"
#include "sim/Kit.h"

namespace {

// The counter is allocated once and never deleted, so a bitmap destroyed while statics are torn
// down can still reach it.
qelsim::detail::LiveCounter& DibsAlive() {
    static auto* count = new qelsim::detail::LiveCounter("AVI bitmaps");
    return *count;
}
qelsim::detail::LiveCounter& CompressorsAlive() {
    static auto* count = new qelsim::detail::LiveCounter("AVI compressors");
    return *count;
}
qelsim::detail::LiveCounter& ConvertersAlive() {
    static auto* count = new qelsim::detail::LiveCounter("audio converters");
    return *count;
}

void Log(const char* call, std::vector<std::string> arguments, std::string answer = {}) {
    qelsim::detail::LogCall({"avi", call, std::move(arguments), std::move(answer), 0});
}

// True when CountCall gives a value for this call, which callers turn into a failure. They test it
// first in their conditions, so CountCall runs even when the arguments would be refused.
bool Planned(const char* call) { return qelsim::detail::CountCall("avi", call).has_value(); }

constexpr uint32_t kDib = FourCCLE("DIB ");
constexpr uint32_t kMjpg = FourCCLE("MJPG");

// avcodec_free_context wants the address of the pointer in order to null it; here it nulls the
// local copy, which is enough because unique_ptr drops its own. The frame and packet deleters work
// the same way.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

// Handled by pointer only: a copy would skip Up in the constructor yet still run Down in the
// destructor and upset the live count.
struct AVIDIB {
    int32_t height = 0;
    int32_t width = 0;
    // Four bytes a pixel with no padding between rows; FillFrame computes row addresses from that.
    std::vector<uint8_t> pixels;
    bool locked = false;
    AVIDIB() { DibsAlive().Up(); }
    ~AVIDIB() { DibsAlive().Down(); }
};

// Lives from AVI_OpenCompressor to AVI_CloseCompressor. The context, frame and packet exist only
// between AVI_CompressFrameStart and AVI_CompressFrameEnd, and started is true exactly while they
// do.
struct AVICompressor {
    uint32_t codec = 0;
    int32_t quality = 0;
    bool started = false;
    std::unique_ptr<AVCodecContext, CodecContextFree> context;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    // Holds the last compressed frame; AVI_CompressFrame hands out a pointer into it.
    std::vector<uint8_t> out;
    int64_t pts = 0;
    AVICompressor() { CompressorsAlive().Up(); }
    ~AVICompressor() { CompressorsAlive().Down(); }
};

// Holds two formats that acmInit has found to be PCM with equal channel counts and rates, so
// Convert has only the sample width to change.
struct ACMConverter {
    tWAVEFORMATEX source;
    tWAVEFORMATEX dest;
    ACMConverter() { ConvertersAlive().Up(); }
    ~ACMConverter() { ConvertersAlive().Down(); }
};

// --- bitmaps -------------------------------------------------------------------

AVIDIB* AVI_CreateDIB(int32_t height, int32_t width, int32_t bits) {
    if (height <= 0 || width <= 0 || bits != 32) return nullptr;
    auto dib = std::make_unique<AVIDIB>();
    dib->height = height;
    dib->width = width;
    // Widening to size_t before multiplying keeps large bitmaps from overflowing 32-bit
    // arithmetic. All bytes start at zero.
    dib->pixels.assign(size_t(height) * size_t(width) * 4, 0);
    // Ownership passes to the caller until AVI_DisposeDIB.
    return dib.release();
}

void AVI_DisposeDIB(AVIDIB* dib) { delete dib; }

// The pointer stays good until the bitmap is disposed of, since pixels is never resized after
// creation. Locks don't nest: one unlock clears the flag however many locks came before.
uint8_t* AVI_LockDIB(AVIDIB* dib) {
    if (dib == nullptr) return nullptr;
    dib->locked = true;
    return dib->pixels.data();
}

void AVI_UnlockDIB(AVIDIB* dib) {
    if (dib) dib->locked = false;
}

// --- output formats and compressors -------------------------------------------

AVIBitmapInfo* AVI_GetOutputFormat(uint32_t codec, int32_t height, int32_t width, int32_t bits,
                                   const AVI_Codec_StateType* state, int32_t sourceCompression) {
    Log("GetOutputFormat", {std::to_string(codec), std::to_string(height), std::to_string(width),
                            std::to_string(sourceCompression)});
    AVIBitmapInfo info;
    info.biWidth = width;
    info.biHeight = height;
    info.biBitCount = uint16_t(bits);
    // This test comes before the codec is looked at, so with sourceCompression 1 the codec
    // argument has no effect on the result.
    if (sourceCompression == 1) {
        // The source's frames as they come: DV of the state's compression.
        if (state == nullptr || state->marker[0] != 'Z' || state->marker[1] != 'Q') return nullptr;
        info.biCompression = FourCCLE("dvsd");
        info.biBitCount = 24;
    } else if (codec == kDib || codec == 0 || codec == qelsim::kAviFailingCodec) {
        info.biCompression = 0;
        info.biSizeImage = uint32_t(height) * uint32_t(width) * 4;
    } else if (codec == kMjpg) {
        info.biCompression = kMjpg;
        info.biBitCount = 24;
        info.biSizeImage = uint32_t(height) * uint32_t(width) * 3;
    } else {
        return nullptr;
    }
    // Sizes are checked only here, after the branches; an image size computed from a negative
    // dimension is thrown away with info.
    if (width <= 0 || height <= 0 || bits <= 0) return nullptr;
    void* block = NvNewPtr(sizeof(AVIBitmapInfo));
    if (block == nullptr) return nullptr;
    // The struct is built in place in a block from NvNewPtr, so the caller must release it with
    // that allocator's counterpart and not with delete.
    return new (block) AVIBitmapInfo(info);
}

AVICompressor* AVI_OpenCompressor(uint32_t codec, int32_t value1, int32_t value2, int32_t value3,
                                  const AVIBitmapInfo* outputFormat, const void*, int32_t,
                                  std::set<std::string>*) {
    Log("OpenCompressor", {std::to_string(codec), std::to_string(value1), std::to_string(value2),
                           std::to_string(value3)});
    if (Planned("OpenCompressor") || outputFormat == nullptr) return nullptr;
    // Uncompressed output has no compressor, so kDib and 0 give null here although
    // AVI_GetOutputFormat accepts them. kAviFailingCodec does open, and is refused later by
    // AVI_CompressFrameStart.
    if (codec != kMjpg && codec != qelsim::kAviFailingCodec) return nullptr;
    auto c = std::make_unique<AVICompressor>();
    c->codec = codec;
    // Only value3 affects the compressor. Anything outside 1 to 10000 falls back to 7500, which
    // keeps the qscale computed in AVI_CompressFrameStart in range.
    c->quality = value3 > 0 && value3 <= 10000 ? value3 : 7500;
    return c.release();
}

void AVI_CloseCompressor(AVICompressor* compressor) {
    if (compressor == nullptr) return;
    Log("CloseCompressor", {std::to_string(compressor->codec)});
    delete compressor;
}

// Prepares the MJPEG encoder for frames of the bitmap's size; its pixels aren't read yet.
// Everything is built in local owners and moved into the compressor at the end, so a failure on
// the way leaves the compressor as it was.
bool AVI_CompressFrameStart(AVICompressor* compressor, AVIDIB* dib) {
    Log("CompressFrameStart", {});
    if (Planned("CompressFrameStart") || compressor == nullptr || dib == nullptr) return false;
    if (compressor->codec != kMjpg) return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) return false;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context) return false;
    context->width = dib->width;
    context->height = dib->height;
    context->pix_fmt = AV_PIX_FMT_YUVJ422P;
    context->time_base = {1, 25};
    // With this flag the encoder uses a fixed quantiser taken from global_quality instead of
    // aiming at a bit rate. Like the size and pixel format, it has to be set before avcodec_open2.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // 10000 is the best quality, 0 the worst: qscale 1 to 31.
    const int q = 1 + (10000 - compressor->quality) * 30 / 10000;
    // Integer division rounds down: quality 7500 gives 1 + 2500 * 30 / 10000 = 8, and 10000 gives
    // 1. libavcodec expects the value in lambda units, hence the factor.
    context->global_quality = FF_QP2LAMBDA * q;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !packet) return false;
    // av_frame_get_buffer sizes the planes from these three fields, so they come first.
    frame->format = context->pix_fmt;
    frame->width = dib->width;
    frame->height = dib->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    compressor->context = std::move(context);
    compressor->frame = std::move(frame);
    compressor->packet = std::move(packet);
    compressor->started = true;
    return true;
}

namespace {

// Rounding can push a result just past 255, and a bare cast would wrap 256 to 0.
uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// The bottom-up BGRA bitmap into the frame's full-range 4:2:2 planes, top row first.
void FillFrame(const AVIDIB& dib, AVFrame& frame) {
    for (int32_t y = 0; y < dib.height; ++y) {
        // In a bitmap of height 4, frame row 0 comes from bitmap row 3.
        const uint8_t* row = dib.pixels.data() + size_t(dib.height - 1 - y) * size_t(dib.width) * 4;
        // Rows are found through linesize because libavutil may pad each row beyond the visible
        // width.
        uint8_t* luma = frame.data[0] + ptrdiff_t(y) * frame.linesize[0];
        uint8_t* cb = frame.data[1] + ptrdiff_t(y) * frame.linesize[1];
        uint8_t* cr = frame.data[2] + ptrdiff_t(y) * frame.linesize[2];
        for (int32_t x = 0; x < dib.width; ++x) {
            const int b = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
            // The weights add up to 256, so white gives exactly 255; adding 128 rounds to nearest.
            luma[x] = Clamp((77 * r + 150 * g + 29 * b + 128) >> 8);
            // Chroma is taken from the even pixel of each pair and the odd one's colour is
            // skipped, not averaged. A width of 5 fills chroma samples 0 to 2.
            if (x % 2 == 0) {
                // The weights of each chroma line add up to 0, so any grey lands on 128. Pure blue
                // reaches 256 before Clamp brings it to 255.
                cb[x / 2] = Clamp(((-43 * r - 85 * g + 128 * b + 128) >> 8) + 128);
                cr[x / 2] = Clamp(((128 * r - 107 * g - 21 * b + 128) >> 8) + 128);
            }
        }
    }
}

}  // namespace

// Compresses one bitmap, which must have the size given to AVI_CompressFrameStart because
// FillFrame loops over the bitmap's own dimensions. The pointer in out belongs to the compressor
// and holds until the next frame is compressed or the compressor is closed.
int32_t AVI_CompressFrame(AVIDIB* dib, AVICompressor* compressor, const uint8_t** out) {
    if (dib == nullptr || compressor == nullptr || out == nullptr || !compressor->started) {
        +XError("AVI_COMPRESS_FAILED");
    }
    AVICompressor& c = *compressor;
    // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
    // buffer of its own before FillFrame overwrites it.
    if (av_frame_make_writable(c.frame.get()) < 0) +XError("AVI_COMPRESS_FAILED");
    FillFrame(*dib, *c.frame);
    c.frame->pts = c.pts++;
    c.frame->quality = c.context->global_quality;
    // Each frame sent must yield its packet at once. An encoder that held frames back would answer
    // EAGAIN, which counts as a failure here.
    if (avcodec_send_frame(c.context.get(), c.frame.get()) < 0 ||
        avcodec_receive_packet(c.context.get(), c.packet.get()) < 0) {
        +XError("AVI_COMPRESS_FAILED");
    }
    // The bytes are copied because av_packet_unref releases the packet's data.
    c.out.assign(c.packet->data, c.packet->data + c.packet->size);
    av_packet_unref(c.packet.get());
    *out = c.out.data();
    return int32_t(c.out.size());
}

// Frees the encoder but keeps out and pts, so the last compressed frame stays readable and
// numbering carries on after another AVI_CompressFrameStart.
void AVI_CompressFrameEnd(AVICompressor* compressor, AVIDIB*) {
    Log("CompressFrameEnd", {compressor ? std::to_string(compressor->codec) : "null"});
    if (compressor == nullptr) return;
    compressor->context.reset();
    compressor->frame.reset();
    compressor->packet.reset();
    compressor->started = false;
}

// --- audio converter -----------------------------------------------------------

namespace {

// Accepts 8, 16, 24 or 32 bits with tightly packed frames; 24-bit stereo, for example, needs a
// block align of 6.
bool IsPcm(const tWAVEFORMATEX& f) {
    return f.wFormatTag == 1 && f.nChannels > 0 && f.wBitsPerSample % 8 == 0 &&
           f.wBitsPerSample >= 8 && f.wBitsPerSample <= 32 &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 && f.nSamplesPerSec > 0;
}

// One sample as a signed value in the top bits of 32.
int32_t ReadSample(const uint8_t* p, int bytes) {
    if (bytes == 1) return int32_t(uint32_t(p[0] ^ 0x80) << 24);  // 8-bit PCM is unsigned
    uint32_t v = 0;
    // Little-endian bytes are shifted up against the top: for 16 bits the shifts are 16 and 24, so
    // 34 12 becomes 0x12340000. Full scale is then the same at each width.
    for (int b = 0; b < bytes; ++b) v |= uint32_t(p[b]) << (8 * (4 - bytes + b));
    return int32_t(v);
}

// The inverse of ReadSample. Narrowing drops the low bytes without rounding or dither: 0x12345678
// written as 16 bits is 34 12. Widening fills the low bytes with zeros.
void WriteSample(uint8_t* p, int bytes, int32_t value) {
    const auto v = uint32_t(value);
    if (bytes == 1) {
        p[0] = uint8_t((v >> 24) ^ 0x80);
        return;
    }
    for (int b = 0; b < bytes; ++b) p[b] = uint8_t(v >> (8 * (4 - bytes + b)));
}

}  // namespace

ACMConverter* acmInit(const tWAVEFORMATEX& source, const tWAVEFORMATEX& dest) {
    Log("acmInit", {std::to_string(source.wBitsPerSample), std::to_string(dest.wBitsPerSample),
                    std::to_string(source.nSamplesPerSec), std::to_string(dest.nSamplesPerSec)});
    if (Planned("acmInit")) return nullptr;
    // Neither resampling nor channel mixing is done, so formats that differ in rate or channel
    // count are refused.
    if (!IsPcm(source) || !IsPcm(dest) || source.nChannels != dest.nChannels ||
        source.nSamplesPerSec != dest.nSamplesPerSec) {
        return nullptr;
    }
    auto c = std::make_unique<ACMConverter>();
    c->source = source;
    c->dest = dest;
    return c.release();
}

void acmClose(ACMConverter* converter) {
    if (converter == nullptr) return;
    Log("acmClose", {});
    delete converter;
}

// The caller must supply room for frames times the destination's block align, in a buffer apart
// from the input. A negative count would turn huge in size_t; AVI_WriteAudioStream refuses it
// beforehand.
void avisim::Convert(const ACMConverter& c, const uint8_t* in, int32_t frames, uint8_t* out) {
    const int from = c.source.wBitsPerSample / 8;
    const int to = c.dest.wBitsPerSample / 8;
    const size_t samples = size_t(frames) * c.source.nChannels;
    if (from == to) {
        std::memcpy(out, in, samples * size_t(from));
        return;
    }
    for (size_t i = 0; i < samples; ++i) {
        WriteSample(out + i * size_t(to), to, ReadSample(in + i * size_t(from), from));
    }
}

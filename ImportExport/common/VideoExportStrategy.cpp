/*
 * Tells an exporter which frames to ask for and turns the delivered pictures into export frames.
 * The Check methods ask the PlayThing whether it can produce a wanted attribute, while the other
 * queries give fixed answers or read the export setting. Both StripBlackLines methods compute the
 * kept lines, drop the black ones and, for two fields, merge with MakeFrameFrom2Fields before
 * CheckAndChangeFieldOrder runs on the result; one also scales to the setting's raster. Their
 * two-field paths ask binExportGetFullFrame, which reads the process-wide cached setting and not
 * m_pExportSetting, so both must be set beforehand.
 */
#include "ImportExport/common/VideoExportStrategy.h"

#include <algorithm>
#include <cstring>

#include "core/Assert.h"
#include "core/FourCC.h"
#include "core/Memory.h"
#include "core/XError.h"
#include "engine/FieldUtils.h"
#include "engine/PlayThing.h"
#include "engine/ProjectGlobals.h"
#include "ilutils/ilUtils.h"

#include "ImportExport/common/ExportCommon.h"

namespace {

// Does not return, which lets callers use it as the last step of a failed check.
[[noreturn]] void RaiseInvalid(const char* method, const char* name, int32_t value) {
    +XError("CORE_INVALID_VALUE")
         .AddParam("str className", "VideoExportStrategy")
         .AddParam("str methodName", method)
         .AddParam("str valName", name)
         .AddParam("int32 val", value);
}

// Even margins keep the field parity of interlaced pictures.
int EvenHalf(int difference) {
    // Rounds an odd half up to the next even number: a difference of 6 gives 3 and then 4, leaving
    // 2 for the other side. The result never exceeds a non-negative difference, since an odd half
    // is at least 1.
    const int half = difference / 2;
    return half % 2 != 0 ? half + 1 : half;
}

// The lines kept of a frame of `fields` fields, refused when none are.
int32_t KeptLines(const VideoInfo_t& info, int32_t fields, const char* method) {
    // Blank lines are counted per field: height 512 with blankTop 8 and blankBottom 5 keeps 486
    // lines for two fields and 499 for one. Refusing a count of zero or less here keeps the
    // callers' size_t products from wrapping to huge copy lengths.
    const int32_t kept = info.height - (info.blankTop + info.blankBottom) * fields;
    if (info.blankTop < 0 || info.blankBottom < 0 || kept <= 0 || info.width <= 0) {
        RaiseInvalid(method, "blank lines", kept);
    }
    return kept;
}

void Resize(QEL::AttrPixelFormat pixelFormat, const char* src, int32_t srcWidth, int32_t srcHeight,
            char* dst, int32_t dstWidth, int32_t dstHeight, int32_t bytesPerPixel) {
    // The target format's YUV colour space for 4:2:2 pixels; RGB pixels stay RGB.
    const bool yuv = pixelFormat == FourCC("Y422");
    const int32_t colorSpace = !yuv ? ilUtils::kIlColorSpaceRGB
                               : Qel_gTargetFormat().yuvColorSpace == 0
                                   ? ilUtils::kIlColorSpaceYUV601
                                   : ilUtils::kIlColorSpaceYUV709;
    // Eight-bit 4:2:2 takes 2 bytes per pixel and eight-bit RGB with a fourth component takes 4,
    // so anything larger is resized as 16-bit components. The caller must pass the bytes of the
    // whole pixel, component factor included.
    const bool deep = bytesPerPixel > (yuv ? 2 : 4);
    const int32_t result =
        ilUtils::ilUtilsResize(src, dst, srcWidth, srcHeight, dstWidth, dstHeight, colorSpace, true,
                               deep ? ilUtils::kIlComponent16 : ilUtils::kIlComponent8, true, 0, 0);
    if (result == ilUtils::kIlResizeOutOfMemory) {
        +XError("CORE_MEM_ALLOC_FAILED")
             .AddParam("str className", "VideoExportStrategy")
             .AddParam("str methodName", "StripBlackLinesResizeAndMergeIntoFrame")
             .AddParam("int32 size", dstWidth * dstHeight * bytesPerPixel);
    }
    if (result != ilUtils::kIlResizeOk) {
        RaiseInvalid("StripBlackLinesResizeAndMergeIntoFrame", "raster", dstWidth);
    }
}

}  // namespace

VideoExportStrategy::VideoExportStrategy(IExportSetting* setting, QEL::AttrPixelFormat pixelFormat)
    : m_pExportSetting(setting),
      mp_exportConsumer(nullptr),
      m_pixelFormat(pixelFormat),
      m_reserved(0) {}

// A copy refers to the same setting and consumer as the original.
VideoExportStrategy::VideoExportStrategy(const VideoExportStrategy& other)
    : VideoExportStrategyIntf(other),
      m_pExportSetting(other.m_pExportSetting),
      mp_exportConsumer(other.mp_exportConsumer),
      m_pixelFormat(other.m_pixelFormat),
      m_reserved(other.m_reserved) {}

VideoExportStrategy& VideoExportStrategy::operator=(const VideoExportStrategy& other) {
    VideoExportStrategyIntf::operator=(other);
    m_pExportSetting = other.m_pExportSetting;
    mp_exportConsumer = other.mp_exportConsumer;
    m_pixelFormat = other.m_pixelFormat;
    m_reserved = other.m_reserved;
    return *this;
}

VideoExportStrategy::~VideoExportStrategy() = default;

void VideoExportStrategy::SetExportConsumer(GenVideoExpConsumer* consumer) {
    mp_exportConsumer = consumer;
}

bool VideoExportStrategy::ShouldDoQuickExport() { return false; }

bool VideoExportStrategy::GetInputCodecSpec(int32_t* spec) {
    if (spec != nullptr) *spec = 0;
    return false;
}

void VideoExportStrategy::PreLoad(APlayer*, const videoVitals_t&, const VideoInfo_t&) {}
void VideoExportStrategy::EarlyPreLoad(PlayThing*, APlayer*) {}
void VideoExportStrategy::PostOp() {}

// The requested compression type is ignored: the answer is whether the PlayThing can deliver
// uncompressed pictures.
bool VideoExportStrategy::CheckCompressionType(PlayThing* thing, uint32_t, bool* flag) {
    if (flag != nullptr) *flag = false;
    uint32_t uncompressed = kCompressionNone;
    return thing->CanUProduce(QEL::kAttrCompressionType, &uncompressed);
}

bool VideoExportStrategy::CheckPixelFormat(PlayThing* thing) {
    // Passes a local copy, so the call cannot change the member through the pointer.
    QEL::AttrPixelFormat format = m_pixelFormat;
    return thing->CanUProduce(QEL::kAttrPixelFormat, &format);
}

bool VideoExportStrategy::CheckComponentFormat(PlayThing* thing) {
    QEL::AttrComponentFormat format = GetComponentFormat();
    return thing->CanUProduce(QEL::kAttrComponentFormat, &format);
}

QEL::AttrComponentFormat VideoExportStrategy::GetComponentFormat() { return 1; }

bool VideoExportStrategy::CheckPageSize(PlayThing*) { return false; }

QEL::AttrFrameLayout VideoExportStrategy::GetRequiredFrameLayout(PlayThing*) {
    return {kFrameLayoutUndefined, -1, false};
}

unsigned char VideoExportStrategy::FrameIsFieldOneTopped() {
    // The assertion may return, so a missing setting is handled again below and answers 0, as in
    // the two size queries.
    FTL_ASSERT(m_pExportSetting != NULL);
    return m_pExportSetting != nullptr && m_pExportSetting->GetFieldOrder() == 1 ? 1 : 0;
}

int16_t VideoExportStrategy::GetDestWidth() {
    FTL_ASSERT(m_pExportSetting != NULL);
    return m_pExportSetting != nullptr ? m_pExportSetting->GetDestWidth() : 0;
}

int16_t VideoExportStrategy::GetDestHeight() {
    FTL_ASSERT(m_pExportSetting != NULL);
    return m_pExportSetting != nullptr ? m_pExportSetting->GetDestHeight() : 0;
}

int32_t VideoExportStrategy::GetSamplesToRead(int32_t n) { return n; }
// Goes on only while nothing is pending: 0 continues, 1 stops.
bool VideoExportStrategy::ShouldContinueToProcessSample(int32_t pending) { return pending < 1; }
bool VideoExportStrategy::HasDataForFrame(int32_t) { return true; }
bool VideoExportStrategy::UseQuickTimeMemoryFunction() { return false; }
bool VideoExportStrategy::UpdateConsumerVideoVitals(videoVitals_t&, NVS::AVideoSample*) {
    return false;
}
void VideoExportStrategy::DumpDottyLabel(std::ostream&) {}

void VideoExportStrategy::StripBlackLinesAndMergeIntoFrame(
    char* dst, char* src, const videoVitals_t& vitals, const VideoInfo_t& info,
    int32_t bytesPerPixel, int32_t componentFactor, int16_t* outHeight, int16_t* outWidth) {
    constexpr const char* kMethod = "StripBlackLinesAndMergeIntoFrame";
    // Any field count other than 2 is treated as a single progressive picture.
    const int32_t fields = vitals.fieldCount == 2 ? 2 : 1;
    const int32_t kept = KeptLines(info, fields, kMethod);
    const int32_t width = info.width;
    const int32_t height = info.height;
    const int32_t top = info.blankTop;
    const int32_t bottom = info.blankBottom;
    const size_t row = size_t(width) * size_t(bytesPerPixel) * size_t(componentFactor);

    if (fields == 1) {
        // dst must have room for the kept rows at full source width, and must not overlap src.
        std::memcpy(dst, src + size_t(top) * row, size_t(kept) * row);
    } else if (binExportGetFullFrame() != 0) {
        MakeFrameFrom2Fields(dst, src, height, width, bytesPerPixel, componentFactor,
                             info.fieldAlignment, info.fieldOneTopped, 0, info.frameLayout,
                             static_cast<short>(top), static_cast<short>(bottom));
        // Runs after the merge because it works on the finished frame in dst; the height passed
        // equals the kept lines, and the depth is in bits per pixel.
        CheckAndChangeFieldOrder(static_cast<uint8_t>(info.fieldDominance),
                                 info.secondField == 0 ? 1 : 0, dst, height - 2 * (top + bottom),
                                 width, 8 * bytesPerPixel * componentFactor);
    } else {
        // Line doubling of the first field.
        const bool interleaved = info.frameLayout.code == kFrameLayoutInterleavedFields;
        // With blankTop 8 the first kept line is row 16 in an interleaved frame, stepping 2 rows
        // to skip the other field, and row 8 in separated fields, stepping 1. Each line is written
        // twice, so 243 field lines fill 486 rows.
        const char* line = src + size_t(interleaved ? fields * top : top) * row;
        const size_t step = (interleaved ? 2 : 1) * row;
        char* out = dst;
        for (int32_t i = 0; i < kept / fields; ++i, line += step) {
            std::memcpy(out, line, row);
            std::memcpy(out + row, line, row);
            out += 2 * row;
        }
    }
    // Either output pointer may be null; the height reported is that of the stripped frame, not of
    // the source.
    if (outWidth != nullptr) *outWidth = static_cast<int16_t>(width);
    if (outHeight != nullptr) *outHeight = static_cast<int16_t>(kept);
}

void VideoExportStrategy::StripBlackLinesResizeAndMergeIntoFrame(
    char* dst, char* src, const videoVitals_t& vitals, const VideoInfo_t& info,
    int32_t bytesPerPixel, int32_t componentFactor, int16_t* outHeight, int16_t* outWidth) {
    constexpr const char* kMethod = "StripBlackLinesResizeAndMergeIntoFrame";
    FTL_ASSERT(m_pExportSetting != NULL);
    // Unlike the size queries, this cannot go on without a setting, because the target raster
    // comes from it.
    if (m_pExportSetting == nullptr) RaiseInvalid(kMethod, "m_pExportSetting", 0);
    const int32_t fields = vitals.fieldCount == 2 ? 2 : 1;
    const int32_t kept = KeptLines(info, fields, kMethod);
    const int32_t destHeight = m_pExportSetting->GetDestHeight();
    const int32_t destWidth = m_pExportSetting->GetDestWidth();
    const int32_t pixel = bytesPerPixel * componentFactor;
    const size_t row = size_t(info.width) * size_t(pixel);

    if (fields == 1) {
        Resize(m_pixelFormat, src + size_t(info.blankTop) * row, info.width, kept, dst, destWidth,
               destHeight, pixel);
    } else {
        // Two fields can be scaled only into a full frame; there is no line-doubling path here.
        if (binExportGetFullFrame() == 0) +XError("Not Supported !");
        // Checked before the sizes become size_t, where a negative value would turn into an
        // enormous allocation.
        if (destHeight <= 0 || destWidth <= 0)
            RaiseInvalid(kMethod, "destination raster", destHeight);
        const size_t bytes = size_t(destHeight) * size_t(destWidth) * size_t(pixel);
        // Holds both scaled fields one after the other; the owning pointer frees it when a later
        // step raises.
        UniqueNvPtr<char> halves(static_cast<char*>(NvNewPtr(bytes)));
        if (!halves) {
            +XError("CORE_MEM_ALLOC_FAILED")
                 .AddParam("str className", "VideoExportStrategy")
                 .AddParam("str methodName", kMethod)
                 .AddParam("int32 size", static_cast<int32_t>(bytes));
        }
        // Each field is scaled on its own, since scaling across interleaved lines would blend two
        // moments in time.
        const int32_t fieldLines = kept / 2;
        const int32_t destField = destHeight / 2;
        Resize(m_pixelFormat, src + size_t(info.blankTop) * row, info.width, fieldLines,
               halves.get(), destWidth, destField, pixel);
        // The source is read as separated fields, the second starting at half the height: for
        // height 512 and blankTop 8 that is row 264. Its scaled form goes to the second half of
        // the buffer; at 1920 x 1080 with 2 bytes per pixel, that is byte 2073600, just after 540
        // rows.
        Resize(m_pixelFormat, src + size_t(info.height / 2 + info.blankTop) * row, info.width,
               fieldLines, halves.get() + bytes / 2, destWidth, destField, pixel);
        // The layout is given as separated whatever the source had, because the buffer was laid
        // out that way above. The black lines are already gone, hence the two zeros.
        MakeFrameFrom2Fields(dst, halves.get(), destHeight, destWidth, bytesPerPixel,
                             componentFactor, info.fieldAlignment, info.fieldOneTopped, 0,
                             {kFrameLayoutSeparatedFields, -1, false}, 0, 0);
        CheckAndChangeFieldOrder(static_cast<uint8_t>(info.fieldDominance),
                                 info.secondField == 0 ? 1 : 0, dst, destHeight, destWidth,
                                 8 * pixel);
    }
    if (outWidth != nullptr) *outWidth = static_cast<int16_t>(destWidth);
    if (outHeight != nullptr) *outHeight = static_cast<int16_t>(destHeight);
}

// Copies the centre of src into dst without scaling. Height and width are treated independently,
// so one can be cropped while the other is padded, and an empty source leaves dst all fill.
void CenterCropOrPadImage(const uint8_t* src, int srcHeight, int srcWidth, uint8_t* dst,
                          int dstHeight, int dstWidth, uint8_t fill, uint8_t unitsPerPixel) {
    if (srcHeight < 0 || srcWidth < 0 || dstHeight < 0 || dstWidth < 0) {
        +XError("CORE_INVALID_VALUE")
             .AddParam("str className", "VideoExportStrategy")
             .AddParam("str methodName", "CenterCropOrPadImage")
             .AddParam("str valName", "raster")
             .AddParam("int32 val",
                       static_cast<int32_t>(std::min({srcHeight, srcWidth, dstHeight, dstWidth})));
    }
    // One unit is 4 bytes, so unitsPerPixel 2 means 8 bytes per pixel.
    const size_t pixel = 4 * size_t(unitsPerPixel);
    // At most one of padTop and skipTop is nonzero. Going from 480 to 486 lines pads 4 above and 2
    // below; going from 486 to 480 skips 4 above and 2 below.
    const int padTop = dstHeight > srcHeight ? EvenHalf(dstHeight - srcHeight) : 0;
    const int skipTop = srcHeight > dstHeight ? EvenHalf(srcHeight - dstHeight) : 0;
    const int lines = std::min(srcHeight, dstHeight);
    // Columns carry no field parity, so the half is not made even; an odd difference leaves its
    // extra pixel on the right.
    const int padLeft = dstWidth > srcWidth ? (dstWidth - srcWidth) / 2 : 0;
    const int skipLeft = srcWidth > dstWidth ? (srcWidth - dstWidth) / 2 : 0;
    const int pixels = std::min(srcWidth, dstWidth);
    const size_t srcRow = size_t(srcWidth) * pixel;
    const size_t dstRow = size_t(dstWidth) * pixel;
    for (int y = 0; y < dstHeight; ++y) {
        uint8_t* out = dst + size_t(y) * dstRow;
        // When cropping, padTop is 0 and lines equals dstHeight, so no row is filled here.
        if (y < padTop || y >= padTop + lines) {
            std::memset(out, fill, dstRow);
            continue;
        }
        const uint8_t* in = src + size_t(y - padTop + skipTop) * srcRow + size_t(skipLeft) * pixel;
        std::memset(out, fill, size_t(padLeft) * pixel);
        std::memcpy(out + size_t(padLeft) * pixel, in, size_t(pixels) * pixel);
        // Fills whatever remains of the row, which is nothing when the width is cropped or equal.
        std::memset(out + size_t(padLeft + pixels) * pixel, fill,
                    dstRow - size_t(padLeft + pixels) * pixel);
    }
}

// True for format kind 1 alone; any other kind answers false.
bool IsTargetFormatFlagSet() { return Qel_gTargetFormat().formatKind == 1; }

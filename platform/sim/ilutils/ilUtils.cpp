// The software effects library's resize: separable bilinear, channel by
// channel over the packed pixels.

#include "ilutils/ilUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Memory.h"

namespace ilUtils {
namespace {

// One channel of a packed image: the unit (component) index of its first
// sample in a line and the units between samples.
struct Channel {
    int32_t first;
    int32_t step;
    int32_t divisor;  // samples per line = width / divisor
};

constexpr Channel kRgbChannels[] = {{0, 4, 1}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}};
// Units run Cb, Y, Cr, Y, so two pixels share four units: Y is every odd unit, and each chroma
// channel has one sample per pair.
constexpr Channel kYuvChannels[] = {{1, 2, 1}, {0, 4, 2}, {2, 4, 2}};  // Y, Cb, Cr

// Where a destination sample takes its two source samples, and the weight of
// the second.
struct Tap {
    int32_t a, b;
    float w;
};

// Aligns sample centres rather than first samples. Going from 4 samples to 2, the scale is 2 and
// output 0 sits at 0.5 * 2 - 0.5 = 0.5, halfway between sources 0 and 1. Positions beyond the
// outer centres are clamped, which repeats the edge sample. Both counts must be at least 1.
std::vector<Tap> Taps(int32_t srcCount, int32_t dstCount) {
    std::vector<Tap> taps(static_cast<size_t>(dstCount));
    const double scale = double(srcCount) / double(dstCount);
    for (int32_t d = 0; d < dstCount; ++d) {
        const double pos = std::clamp((d + 0.5) * scale - 0.5, 0.0, double(srcCount - 1));
        const auto a = int32_t(pos);
        taps[size_t(d)] = {a, std::min(a + 1, srcCount - 1), float(pos - a)};
    }
    return taps;
}

class Units {
public:
    Units(const void* data, bool wide) : m_data(static_cast<const uint8_t*>(data)), m_wide(wide) {}
    // The index counts units, not bytes. Wide units are put together low byte first, so the data
    // needs no 16-bit alignment.
    float Get(size_t i) const {
        return m_wide ? float(m_data[2 * i] | (m_data[2 * i + 1] << 8)) : float(m_data[i]);
    }

private:
    const uint8_t* m_data;
    bool m_wide;
};

void Put(uint8_t* data, bool wide, size_t i, float v) {
    const float max = wide ? 65535.f : 255.f;
    // Clamping comes before the rounding and narrowing, so an out-of-range value saturates instead
    // of wrapping.
    const auto u = uint32_t(std::lround(std::clamp(v, 0.f, max)));
    if (wide) {
        data[2 * i] = uint8_t(u);
        data[2 * i + 1] = uint8_t(u >> 8);
    } else {
        data[i] = uint8_t(u);
    }
}

}  // namespace

// Each channel is resized in two passes: lines are first resampled horizontally into a float
// buffer, then pairs of those lines are blended into dst. Rounding happens once, in Put, because
// the intermediate values stay float.
int32_t ilUtilsResize(const void* src, void* dst, int32_t srcWidth, int32_t srcHeight,
                      int32_t dstWidth, int32_t dstHeight, int32_t colorSpace, bool /*flag1*/,
                      int32_t componentType, bool /*flag2*/, int32_t /*reserved1*/,
                      int32_t /*reserved2*/) {
    const bool yuv = colorSpace == kIlColorSpaceYUV601 || colorSpace == kIlColorSpaceYUV709;
    // YUV widths must be even because a chroma pair spans two pixels; this also leaves at least
    // one chroma sample per line for Taps.
    if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 ||
        (!yuv && colorSpace != kIlColorSpaceRGB) ||
        (componentType != kIlComponent8 && componentType != kIlComponent16) ||
        (yuv && (srcWidth % 2 != 0 || dstWidth % 2 != 0))) {
        return kIlResizeBadArgument;
    }
    const bool wide = componentType == kIlComponent16;
    const int32_t unitsPerPixel = yuv ? 2 : 4;
    // Line lengths are in units and leave no room for padding, so both images must be tightly
    // packed.
    const size_t srcLine = size_t(srcWidth) * size_t(unitsPerPixel);
    const size_t dstLine = size_t(dstWidth) * size_t(unitsPerPixel);

    // The horizontal pass of one channel: dstWidth x srcHeight samples at most.
    UniqueNvPtr<float> work(
        static_cast<float*>(NvNewPtr(size_t(dstWidth) * size_t(srcHeight) * sizeof(float))));
    // Nothing has been written to dst at this point.
    if (!work) return kIlResizeOutOfMemory;

    const Units in(src, wide);
    auto* out = static_cast<uint8_t*>(dst);
    // The vertical taps are shared by all channels, since chroma is halved only horizontally; the
    // column taps depend on the channel's sample count.
    const std::vector<Tap> rows = Taps(srcHeight, dstHeight);
    const Channel* channels = yuv ? kYuvChannels : kRgbChannels;
    const int count = yuv ? 3 : 4;
    for (int c = 0; c < count; ++c) {
        const Channel ch = channels[c];
        const int32_t srcSamples = srcWidth / ch.divisor, dstSamples = dstWidth / ch.divisor;
        const std::vector<Tap> cols = Taps(srcSamples, dstSamples);
        for (int32_t y = 0; y < srcHeight; ++y) {
            const size_t line = size_t(y) * srcLine + size_t(ch.first);
            float* w = work.get() + size_t(y) * size_t(dstSamples);
            for (int32_t x = 0; x < dstSamples; ++x) {
                const Tap& t = cols[size_t(x)];
                const float a = in.Get(line + size_t(t.a) * size_t(ch.step));
                const float b = in.Get(line + size_t(t.b) * size_t(ch.step));
                w[x] = a + (b - a) * t.w;
            }
        }
        // This pass starts only after every source line of the channel is in the buffer, since a
        // tap may refer to any of them.
        for (int32_t y = 0; y < dstHeight; ++y) {
            const Tap& t = rows[size_t(y)];
            const float* a = work.get() + size_t(t.a) * size_t(dstSamples);
            const float* b = work.get() + size_t(t.b) * size_t(dstSamples);
            const size_t line = size_t(y) * dstLine + size_t(ch.first);
            for (int32_t x = 0; x < dstSamples; ++x) {
                Put(out, wide, line + size_t(x) * size_t(ch.step), a[x] + (b[x] - a[x]) * t.w);
            }
        }
    }
    return kIlResizeOk;
}

}  // namespace ilUtils

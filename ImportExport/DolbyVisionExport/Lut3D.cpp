#include "ImportExport/DolbyVisionExport/Lut3D.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "base/ByteOrder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Header field sizes, in file order.
constexpr size_t kVersionTagSize = 4;
constexpr size_t kPackingSize = 1;
constexpr size_t kLutTypeSize = 8;
constexpr size_t kGridSizesSize = 6;
constexpr size_t kInputRangesSize = 12;

// Values are read a block at a time, so that the memory taken grows with the
// data really in the file and not with the count its header claims.
constexpr size_t kValuesPerRead = 64 * 1024;

void ReadField(std::FILE* file, uint8_t* field, size_t size, const char* error,
               const std::string& path) {
    if (std::fread(field, 1, size, file) != size) throw std::logic_error(error + path);
}

int16_t GetLE16Signed(const uint8_t* p) { return int16_t(GetLE16(p)); }

// The last grid coordinate of an axis.
float LastGridPoint(uint64_t size) { return size > 0 ? float(size - 1) : 0.0f; }

// Reads count little-endian 16-bit values as fractions of 65535, or raises
// when the file ends first.
std::vector<float> ReadValues(std::FILE* file, uint64_t count, const std::string& path) {
    std::vector<float> values;
    values.reserve(size_t(std::min<uint64_t>(count, kValuesPerRead)));
    std::vector<uint8_t> block(2 * kValuesPerRead);
    while (values.size() < count) {
        const size_t wanted = size_t(std::min<uint64_t>(count - values.size(), kValuesPerRead));
        if (std::fread(block.data(), 2, wanted, file) != wanted)
            throw std::logic_error("Unable to read all LUT data from file: " + path);
        for (size_t i = 0; i < wanted; ++i) values.push_back(GetLE16(&block[2 * i]) / 65535.0f);
    }
    return values;
}

}  // namespace

void ReadBinaryLut3D(Lut3D& lut, const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("unable to open LUT file: " + path);

    uint8_t versionTag[kVersionTagSize];
    ReadField(file.get(), versionTag, sizeof versionTag,
              "Unable to read LUT version tag from file: ", path);
    uint8_t packing[kPackingSize];
    ReadField(file.get(), packing, sizeof packing,
              "Unable to read LUT data type from file: ", path);
    uint8_t lutType[kLutTypeSize];
    ReadField(file.get(), lutType, sizeof lutType, "Unable to read LUT type from file: ", path);
    uint8_t sizes[kGridSizesSize];
    ReadField(file.get(), sizes, sizeof sizes, "Unable to read LUT size from file: ", path);
    uint8_t ranges[kInputRangesSize];
    ReadField(file.get(), ranges, sizeof ranges, "Unable to read LUT range from file: ", path);

    if (packing[0] != 'l')
        throw std::logic_error("Binary 3D LUT only supports little endian packing: " + path);

    // An empty or negative axis would leave the interpolation without grid
    // points to read; the count is taken in 64 bits, where 3 x 32767^3 fits.
    std::array<uint64_t, 3> gridSizes{};
    uint64_t count = 3;
    for (int a = 0; a < 3; ++a) {
        const int16_t size = GetLE16Signed(&sizes[2 * a]);
        if (size <= 0) throw std::logic_error("Invalid LUT size in file: " + path);
        gridSizes[a] = uint64_t(size);
        count *= gridSizes[a];
    }
    std::vector<float> values = ReadValues(file.get(), count, path);

    std::array<Lut3D::InputRange, 3> inputRanges{};
    for (int a = 0; a < 3; ++a) {
        const float minimum = GetLE16Signed(&ranges[4 * a]) / 32767.0f;
        const float maximum = GetLE16Signed(&ranges[4 * a + 2]) / 32767.0f;
        inputRanges[a] = {minimum, maximum - minimum};
    }
    const size_t channelSize = size_t(gridSizes[0] * gridSizes[1] * gridSizes[2]);
    // One value more, so that a point's three values can be read as four.
    std::vector<float> points(values.size() + 1);
    for (size_t i = 0; i < channelSize; ++i) {
        for (size_t c = 0; c < 3; ++c) points[3 * i + c] = values[c * channelSize + i];
    }
    lut.m_values = std::move(values);
    lut.m_points = std::move(points);
    lut.m_gridSizes = gridSizes;
    for (int a = 0; a < 3; ++a) lut.m_lastGridPoints[a] = LastGridPoint(gridSizes[a]);
    lut.m_inputRanges = inputRanges;
}

namespace {

// A grid coordinate clamped to 0 .. the axis's last grid point; a NaN becomes 0.
float ClampToAxis(float g, float last) {
    if (!(g > 0.0f)) return 0.0f;
    return std::min(g, last);
}

}  // namespace

std::array<float, 3> Lut3D::ToGridCoordinates(float u0, float u1, float u2) const {
    const float u[3] = {u0, u1, u2};
    std::array<float, 3> g{};
    for (int a = 0; a < 3; ++a) {
        const float t = (u[a] - m_inputRanges[a].offset) / m_inputRanges[a].scale;
        g[a] = ClampToAxis(t * m_lastGridPoints[a], m_lastGridPoints[a]);
    }
    return g;
}

void Lut3D::CheckLoaded() const {
    if (m_values.empty()) throw std::logic_error("3D LUT has no values");
}

float Lut3D::InterpolateChannel(float g0, float g1, float g2, int channel) const {
    CheckLoaded();
    if (channel < 0 || channel > 2) throw std::out_of_range("3D LUT channel out of range");
    return Interpolate(
        CellAt({ClampToAxis(g0, m_lastGridPoints[0]), ClampToAxis(g1, m_lastGridPoints[1]),
                ClampToAxis(g2, m_lastGridPoints[2])}),
        channel);
}

Lut3D::Cell Lut3D::CellAt(const std::array<float, 3>& g) const {
    Cell cell;
    uint64_t i[3];
    for (int a = 0; a < 3; ++a) {
        // Coordinates inside the grid are below 32767: the grid point's index
        // fits an int32_t, whose conversions take one instruction each way.
        const int32_t point = int32_t(g[a]);
        i[a] = uint64_t(point);
        cell.f[a] = double(g[a]) - double(point);
    }
    // Steps to the next grid point along each axis (none at an upper edge),
    // three elements a point.
    const uint64_t stride1 = 3 * m_gridSizes[0], stride2 = stride1 * m_gridSizes[1];
    cell.step[0] = i[0] < m_gridSizes[0] - 1 ? 3 : 0;
    cell.step[1] = i[1] < m_gridSizes[1] - 1 ? stride1 : 0;
    cell.step[2] = i[2] < m_gridSizes[2] - 1 ? stride2 : 0;
    cell.base = 3 * size_t(Index(0, i[0], i[1], i[2]));
    return cell;
}

void Lut3D::InterpolateAll(const Cell& cell, float out[3]) const {
    const float* p = m_points.data() + cell.base;
    const double* f = cell.f;
    const size_t* s = cell.step;
    // Along axis 2 at the four (axis 0, axis 1) corners, then axis 1, then
    // axis 0; the three channels side by side.
    using Channels = std::array<double, 3>;
    const auto along2 = [&](size_t xy) {
        Channels v;
        for (size_t c = 0; c < 3; ++c) {
            const double low = double(p[xy + c]);
            v[c] = low + f[2] * (double(p[xy + s[2] + c]) - low);
        }
        return v;
    };
    const auto along1 = [&](size_t x) {
        const Channels low = along2(x);
        const Channels high = along2(x + s[1]);
        Channels v;
        for (size_t c = 0; c < 3; ++c) v[c] = low[c] + f[1] * (high[c] - low[c]);
        return v;
    };
    const Channels low = along1(0);
    const Channels high = along1(s[0]);
    for (size_t c = 0; c < 3; ++c) out[c] = float(low[c] + f[0] * (high[c] - low[c]));
}

float Lut3D::Interpolate(const Cell& cell, int c) const {
    float out[3];
    InterpolateAll(cell, out);
    return out[c];
}

void Lut3D::Apply(float& c0, float& c1, float& c2) const {
    CheckLoaded();
    // One cell for the three channels.
    const Cell cell = CellAt(ToGridCoordinates(c0, c1, c2));
    float out[3];
    InterpolateAll(cell, out);
    c0 = out[0];
    c1 = out[1];
    c2 = out[2];
}

namespace {

// Pixels whose cells are found in one pass before they are interpolated in a
// second: the first pass reads no grid values, the second does no arithmetic
// of the cell's position. A multiple of 4, the lanes of the first pass.
constexpr size_t kBlockPixels = 256;

// The cells of a block, axis by axis: the grid point below (in 32 bits, as
// CellAt takes it), the element step to the next one and the fraction.
struct BlockCells {
    alignas(16) float u[3][kBlockPixels];
    alignas(16) int32_t point[3][kBlockPixels];
    alignas(16) int32_t step[3][kBlockPixels];
    alignas(16) double frac[3][kBlockPixels];
};

#if defined(__SSE2__)
// ToGridCoordinates and CellAt four pixels at a time: maxps(x, 0) is x above
// 0 and 0 otherwise (a NaN too), minps(last, x) is last below x and x
// otherwise, as ClampToAxis; the conversions are exact, so the fractions are
// those of CellAt.
void FindCells(BlockCells& b, int a, size_t n, float offset, float scale, float last,
               int32_t lastIndex, int32_t stride) {
    const __m128 o = _mm_set1_ps(offset), s = _mm_set1_ps(scale), l = _mm_set1_ps(last);
    const __m128i li = _mm_set1_epi32(lastIndex), st = _mm_set1_epi32(stride);
    for (size_t k = 0; k < n; k += 4) {
        const __m128 t = _mm_div_ps(_mm_sub_ps(_mm_load_ps(&b.u[a][k]), o), s);
        const __m128 g = _mm_min_ps(l, _mm_max_ps(_mm_mul_ps(t, l), _mm_setzero_ps()));
        const __m128i point = _mm_cvttps_epi32(g);
        _mm_store_si128(reinterpret_cast<__m128i*>(&b.point[a][k]), point);
        _mm_store_si128(reinterpret_cast<__m128i*>(&b.step[a][k]),
                        _mm_and_si128(_mm_cmplt_epi32(point, li), st));
        _mm_store_pd(&b.frac[a][k], _mm_sub_pd(_mm_cvtps_pd(g), _mm_cvtepi32_pd(point)));
        _mm_store_pd(&b.frac[a][k + 2],
                     _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(g, g)),
                                _mm_cvtepi32_pd(_mm_shuffle_epi32(point, 0xEE))));
    }
}
#else
void FindCells(BlockCells& b, int a, size_t n, float offset, float scale, float last,
               int32_t lastIndex, int32_t stride) {
    for (size_t k = 0; k < n; ++k) {
        const float g = ClampToAxis((b.u[a][k] - offset) / scale * last, last);
        const int32_t point = int32_t(g);
        b.point[a][k] = point;
        b.step[a][k] = point < lastIndex ? stride : 0;
        b.frac[a][k] = double(g) - double(point);
    }
}
#endif

#if defined(__x86_64__)
// The interpolation of InterpolateAll with the three channels of a corner in
// the lanes of one vector (the fourth lane, the next value, is computed and
// dropped): the same operations in the same order, in double precision, and
// no fused multiply-add. points holds one value after the last point.
__attribute__((target("avx"), always_inline)) inline __m256d CornerAvx(const float* p) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// low + f * (high - low), lane by lane.
__attribute__((target("avx"), always_inline)) inline __m256d LerpAvx(__m256d low, __m256d high,
                                                                    __m256d f) {
    return _mm256_add_pd(low, _mm256_mul_pd(f, _mm256_sub_pd(high, low)));
}

__attribute__((target("avx"))) void InterpolateBlockAvx(const float* points,
                                                         const BlockCells& b,
                                                         const int32_t stride[3], size_t n,
                                                         float* out) {
    for (size_t k = 0; k < n; ++k) {
        const float* p = points + (b.point[0][k] * stride[0] + b.point[1][k] * stride[1] +
                                   b.point[2][k] * stride[2]);
        const size_t s0 = size_t(b.step[0][k]), s1 = size_t(b.step[1][k]),
                     s2 = size_t(b.step[2][k]);
        const __m256d f0 = _mm256_set1_pd(b.frac[0][k]), f1 = _mm256_set1_pd(b.frac[1][k]),
                      f2 = _mm256_set1_pd(b.frac[2][k]);
        // Along axis 2 at the four (axis 0, axis 1) corners, then axis 1, then axis 0.
        const __m256d c00 = LerpAvx(CornerAvx(p), CornerAvx(p + s2), f2);
        const __m256d c01 = LerpAvx(CornerAvx(p + s1), CornerAvx(p + s1 + s2), f2);
        const __m256d c10 = LerpAvx(CornerAvx(p + s0), CornerAvx(p + s0 + s2), f2);
        const __m256d c11 = LerpAvx(CornerAvx(p + s0 + s1), CornerAvx(p + s0 + s1 + s2), f2);
        const __m128 v = _mm256_cvtpd_ps(LerpAvx(LerpAvx(c00, c01, f1), LerpAvx(c10, c11, f1), f0));
        float* const o = out + 3 * k;
        _mm_storel_pi(reinterpret_cast<__m64*>(o), v);
        _mm_store_ss(o + 2, _mm_movehl_ps(v, v));
    }
}

bool HasAvx() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

}  // namespace

void Lut3D::ApplyInterleaved(float* pixels, size_t count) const {
    CheckLoaded();
    // Element offsets are taken in 32 bits, enough for any grid of a usable
    // size; a larger one goes point by point.
    const uint64_t elements = 3 * m_gridSizes[0] * m_gridSizes[1] * m_gridSizes[2];
    if (elements > uint64_t(INT32_MAX)) {
        for (size_t i = 0; i < count; ++i)
            Apply(pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]);
        return;
    }
    const int32_t stride[3] = {3, int32_t(3 * m_gridSizes[0]),
                               int32_t(3 * m_gridSizes[0] * m_gridSizes[1])};
    BlockCells b;
    for (size_t start = 0; start < count; start += kBlockPixels) {
        const size_t n = std::min(kBlockPixels, count - start);
        const size_t lanes = (n + 3) / 4 * 4;
        float* const block = pixels + 3 * start;
        for (size_t k = 0; k < n; ++k) {
            for (size_t a = 0; a < 3; ++a) b.u[a][k] = block[3 * k + a];
        }
        for (size_t k = n; k < lanes; ++k) {
            for (size_t a = 0; a < 3; ++a) b.u[a][k] = 0.0f;
        }
        for (int a = 0; a < 3; ++a) {
            const size_t i = size_t(a);
            // Sizes are below 32768.
            FindCells(b, a, lanes, m_inputRanges[i].offset, m_inputRanges[i].scale,
                      m_lastGridPoints[i], int32_t(m_gridSizes[i]) - 1, stride[a]);
        }
#if defined(__x86_64__)
        if (HasAvx()) {
            InterpolateBlockAvx(m_points.data(), b, stride, n, block);
            continue;
        }
#endif
        for (size_t k = 0; k < n; ++k) {
            const int32_t base =
                b.point[0][k] * stride[0] + b.point[1][k] * stride[1] + b.point[2][k] * stride[2];
            const Cell cell{size_t(base),
                            {size_t(b.step[0][k]), size_t(b.step[1][k]), size_t(b.step[2][k])},
                            {b.frac[0][k], b.frac[1][k], b.frac[2][k]}};
            InterpolateAll(cell, block + 3 * k);
        }
    }
}

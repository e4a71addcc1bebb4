// The engine's uncompressed frame as the level-1 analysis's image.

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/XError.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"
#include "ImportExport/DolbyVisionExport/L1Statistics.h"

namespace {

[[noreturn]] void Unable(const char* action, int64_t value) {
    +XError("CORE_UNABLE_TO_DO")
         .AddParam("str className", "DolbyVisionExportStrategy")
         .AddParam("str methodName", "Execute")
         .AddParam("str preventedAction", action)
         .AddParam("int32 unableValue", int32_t(value));
}

// Reads component k of the pixel at p as a normalised value.
template <class T>
struct Components {
    double divisor;
    static constexpr size_t kBytes = sizeof(T);
    double operator()(const uint8_t* p, int k) const {
        T v;
        std::memcpy(&v, p + size_t(k) * sizeof(T), sizeof(T));
        return double(v) / divisor;
    }
};

// The same quotients for 8- and 16-bit components, from a table of every
// component value divided once by the divisor.
template <class T>
struct TabledComponents {
    const double* quotients;
    static constexpr size_t kBytes = sizeof(T);
    double operator()(const uint8_t* p, int k) const {
        T v;
        std::memcpy(&v, p + size_t(k) * sizeof(T), sizeof(T));
        return quotients[v];
    }
};

// The table of T's components over `divisor` (one divisor per T).
template <class T>
const double* Quotients(double divisor) {
    static const std::vector<double> table = [divisor] {
        std::vector<double> t(size_t(std::numeric_limits<T>::max()) + 1);
        for (size_t v = 0; v < t.size(); ++v) t[v] = double(T(v)) / divisor;
        return t;
    }();
    return table.data();
}

// Where the frame's pixels are, once the buffer is known to hold them, and
// which component each plane takes.
struct FrameRows {
    const uint8_t* first;
    size_t stride;
    int32_t width;
    int32_t height;
    int order[3];
};

// Planes 0, 1, 2 are red, green and blue for the colour analyses: a 'BGRA'
// pixel holds them in components 2, 1, 0. Other layouts are taken in memory
// order.
constexpr uint32_t kBGRA = 0x42475241;

FrameRows CheckedRows(NVS::AVideoSample& sample, const NVS::UncompressedFormat& f,
                      size_t componentBytes) {
    if (f.width <= 0 || f.height <= 0) Unable("Analyse a frame without pixels", 0);
    const size_t pixelRow = size_t(f.width) * 4 * componentBytes;
    // Rows packed one after the other unless the sample says otherwise.
    const size_t stride = f.rowBytes > 0 ? size_t(f.rowBytes) : pixelRow;
    if (f.rowBytes < 0 || stride < pixelRow) Unable("Read rows shorter than the frame", f.rowBytes);
    const uint8_t* data = sample.GetPixelBuffer();
    const int32_t size = sample.GetDataSize(1);
    const size_t needed = size_t(f.dataOffset) + stride * size_t(f.height - 1) + pixelRow;
    if (data == nullptr || f.dataOffset < 0 || size < 0 || size_t(size) < needed) {
        Unable("Read a frame larger than its buffer", size);
    }
    FrameRows rows{data + f.dataOffset, stride, f.width, f.height, {0, 1, 2}};
    if (f.pixelFormat == kBGRA) {
        rows.order[0] = 2;
        rows.order[2] = 0;
    }
    return rows;
}

// Row y of the image: R, G and B of each pixel into out[0], out[1], out[2].
template <class Read>
void ConvertRow(const FrameRows& rows, const Read& read, int32_t y, double* const out[3]) {
    constexpr size_t kPixel = 4 * Read::kBytes;
    const uint8_t* p = rows.first + rows.stride * size_t(y);
    const int k0 = rows.order[0], k1 = rows.order[1], k2 = rows.order[2];
    double* o0 = out[0];
    double* o1 = out[1];
    double* o2 = out[2];
    for (int32_t x = 0; x < rows.width; ++x, p += kPixel) {
        o0[x] = read(p, k0);
        o1[x] = read(p, k1);
        o2[x] = read(p, k2);
    }
}

// Row y of the halved image: each pixel is the 2 x 2 mean that the
// analysis's down-scaling takes of the whole image, with the same terms in
// the same order.
template <class Read>
void ConvertHalvedRow(const FrameRows& rows, const Read& read, int32_t y, double* const out[3]) {
    constexpr size_t kPixel = 4 * Read::kBytes;
    const uint8_t* a = rows.first + rows.stride * size_t(2 * y);
    const uint8_t* b = a + rows.stride;
    const int k0 = rows.order[0], k1 = rows.order[1], k2 = rows.order[2];
    double* o0 = out[0];
    double* o1 = out[1];
    double* o2 = out[2];
    const auto mean = [&read](const uint8_t* top, const uint8_t* bottom, int k) {
        return (read(top + kPixel, k) + read(top, k) + read(bottom, k) + read(bottom + kPixel, k)) *
               0.25;
    };
    for (int32_t x = 0; x < rows.width / 2; ++x, a += 2 * kPixel, b += 2 * kPixel) {
        o0[x] = mean(a, b, k0);
        o1[x] = mean(a, b, k1);
        o2[x] = mean(a, b, k2);
    }
}

// The analysis image's size for the frame: halved from 1080 lines (even
// dimensions only).
struct ImageSize {
    int32_t width;
    int32_t height;
    bool halved;
};

ImageSize AnalysisSize(const FrameRows& rows) {
    if (!IsDownsampledHeight(rows.height)) return {rows.width, rows.height, false};
    if (rows.width % 2 != 0 || rows.height % 2 != 0) {
        throw std::runtime_error("TIFF needs to have even dimensions");
    }
    return {rows.width / 2, rows.height / 2, true};
}

// Row y of the analysis image of that size.
template <class Read>
void ConvertAnalysisRow(const FrameRows& rows, const Read& read, const ImageSize& size, int32_t y,
                        double* const out[3]) {
    if (size.halved) {
        ConvertHalvedRow(rows, read, y, out);
    } else {
        ConvertRow(rows, read, y, out);
    }
}

template <class Read>
void FillWhole(const FrameRows& rows, const Read& read, PlanarImage& image) {
    for (int32_t y = 0; y < rows.height; ++y) {
        double* const out[3] = {image.Plane(0).Row(y), image.Plane(1).Row(y),
                                image.Plane(2).Row(y)};
        ConvertRow(rows, read, y, out);
    }
}

// Calls fill(read) with the reader of the format's components.
template <class Fill>
void WithComponents(const NVS::UncompressedFormat& f, const Fill& fill) {
    switch (f.componentType) {
        case 1:
            return fill(TabledComponents<uint8_t>{Quotients<uint8_t>(255.0)});
        case 2:
        case 16:
            return fill(TabledComponents<uint16_t>{Quotients<uint16_t>(65535.0)});
        case 32:
            return fill(Components<float>{1.0});
        default:
            Unable("Determine component type", f.componentType);
    }
}

}  // namespace

void ConvertSampleToPlanarImage(NVS::AVideoSample& sample, PlanarImage& image,
                                const NVS::UncompressedFormat& format) {
    WithComponents(format, [&](const auto& read) {
        const FrameRows rows = CheckedRows(sample, format, read.kBytes);
        if (image.Width() != rows.width || image.Height() != rows.height) {
            image = PlanarImage::Unfilled(rows.width, rows.height);
        }
        FillWhole(rows, read, image);
    });
}

PlanarImage ConvertSampleToDownsampledImage(NVS::AVideoSample& sample,
                                            const NVS::UncompressedFormat& format) {
    PlanarImage image;
    WithComponents(format, [&](const auto& read) {
        const FrameRows rows = CheckedRows(sample, format, read.kBytes);
        const ImageSize size = AnalysisSize(rows);
        image = PlanarImage::Unfilled(size.width, size.height);
        for (int32_t y = 0; y < size.height; ++y) {
            double* const out[3] = {image.Plane(0).Row(y), image.Plane(1).Row(y),
                                    image.Plane(2).Row(y)};
            ConvertAnalysisRow(rows, read, size, y, out);
        }
    });
    return image;
}

L1Values DolbyVisionL1Analyzer::AnalyzeSample(NVS::AVideoSample& sample,
                                              const NVS::UncompressedFormat& format) const {
    L1Values v;
    WithComponents(format, [&](const auto& read) {
        const FrameRows rows = CheckedRows(sample, format, read.kBytes);
        const ImageSize size = AnalysisSize(rows);
        L1Statistics statistics(*this);
        // One row of the image at a time, taken into the statistics while
        // it is in the cache.
        std::vector<double> row(3 * size_t(size.width));
        double* const out[3] = {row.data(), row.data() + size.width, row.data() + 2 * size.width};
        for (int32_t y = 0; y < size.height; ++y) {
            ConvertAnalysisRow(rows, read, size, y, out);
            statistics.AddPixels(out[0], out[1], out[2], size_t(size.width));
        }
        v = statistics.Finish(size.width, size.height);
    });
    return v;
}

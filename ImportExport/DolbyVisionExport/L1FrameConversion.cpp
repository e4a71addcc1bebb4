// The engine's uncompressed frame as the level-1 analysis's image.

#include <cstring>
#include <stdexcept>

#include "core/XError.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"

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

template <class Read>
void FillWhole(const FrameRows& rows, const Read& read, PlanarImage& image) {
    constexpr size_t kPixel = 4 * Read::kBytes;
    for (int32_t y = 0; y < rows.height; ++y) {
        const uint8_t* p = rows.first + rows.stride * size_t(y);
        double* o0 = image.Plane(0).Row(y);
        double* o1 = image.Plane(1).Row(y);
        double* o2 = image.Plane(2).Row(y);
        for (int32_t x = 0; x < rows.width; ++x, p += kPixel) {
            o0[x] = read(p, rows.order[0]);
            o1[x] = read(p, rows.order[1]);
            o2[x] = read(p, rows.order[2]);
        }
    }
}

// Each output pixel is the 2 x 2 mean that the analysis's down-scaling takes
// of the whole image, with the same terms in the same order.
template <class Read>
void FillHalved(const FrameRows& rows, const Read& read, PlanarImage& image) {
    constexpr size_t kPixel = 4 * Read::kBytes;
    for (int32_t y = 0; y < rows.height / 2; ++y) {
        const uint8_t* r0 = rows.first + rows.stride * size_t(2 * y);
        const uint8_t* r1 = r0 + rows.stride;
        double* out[3] = {image.Plane(0).Row(y), image.Plane(1).Row(y), image.Plane(2).Row(y)};
        for (int32_t x = 0; x < rows.width / 2; ++x) {
            const uint8_t* a = r0 + size_t(2 * x) * kPixel;
            const uint8_t* b = r1 + size_t(2 * x) * kPixel;
            for (int plane = 0; plane < 3; ++plane) {
                const int k = rows.order[plane];
                out[plane][x] =
                    (read(a + kPixel, k) + read(a, k) + read(b, k) + read(b + kPixel, k)) * 0.25;
            }
        }
    }
}

template <class Fill>
void WithComponents(const NVS::UncompressedFormat& f, const Fill& fill) {
    switch (f.componentType) {
        case 1:
            return fill(Components<uint8_t>{255.0});
        case 2:
        case 16:
            return fill(Components<uint16_t>{65535.0});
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
        if (!IsDownsampledHeight(rows.height)) {
            image = PlanarImage::Unfilled(rows.width, rows.height);
            FillWhole(rows, read, image);
            return;
        }
        if (rows.width % 2 != 0 || rows.height % 2 != 0) {
            throw std::runtime_error("TIFF needs to have even dimensions");
        }
        image = PlanarImage::Unfilled(rows.width / 2, rows.height / 2);
        FillHalved(rows, read, image);
    });
    return image;
}

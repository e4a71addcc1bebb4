#pragma once

// Frames of known content for the level-1 analysis, as the engine hands them
// over: 'BGRA' samples (B, G, R, A in memory order) of 8- or 16-bit components,
// and reference values computed here from the published formulas alone.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/NVSVideoSample.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"

namespace l1test {

struct Rgb {
    double r, g, b;  // normalised code values
};

// A BGRA frame whose pixel (x, y) is pixel(x, y); 16-bit components are
// little-endian words of value * 65535, 8-bit ones of value * 255.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t componentType = 16;  // 1, 2, 16 or 32
    int32_t rowPadding = 0;      // bytes after each row
    std::function<Rgb(int32_t x, int32_t y)> pixel;

    size_t ComponentBytes() const { return componentType == 1 ? 1 : componentType == 32 ? 4 : 2; }

    NVS::UncompressedFormat Format() const {
        NVS::UncompressedFormat f;
        f.componentType = componentType;
        f.pixelFormat = 0x42475241;
        f.width = width;
        f.height = height;
        f.rowBytes = int32_t(size_t(width) * 4 * ComponentBytes()) + rowPadding;
        return f;
    }

    std::vector<uint8_t> Bytes() const {
        const size_t c = ComponentBytes();
        const size_t stride = size_t(width) * 4 * c + size_t(rowPadding);
        std::vector<uint8_t> bytes(stride * size_t(height), 0xEE);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const Rgb v = pixel(x, y);
                uint8_t* p = bytes.data() + stride * size_t(y) + size_t(x) * 4 * c;
                const double components[4] = {v.b, v.g, v.r, 1.0};
                for (int k = 0; k < 4; ++k) Put(p + size_t(k) * c, components[k]);
            }
        }
        return bytes;
    }

    // A new sample with one reference (the caller releases it).
    NVS::AVideoSample* Sample() const {
        NVS::AVideoSample* s = NVS::AVideoSample::New();
        s->SetUncompressed(Format(), Bytes());
        return s;
    }

private:
    void Put(uint8_t* p, double v) const {
        if (componentType == 1) {
            *p = uint8_t(std::lround(v * 255));
        } else if (componentType == 32) {
            const float f = float(v);
            std::memcpy(p, &f, 4);
        } else {
            const auto w = uint16_t(std::lround(v * 65535));
            p[0] = uint8_t(w);
            p[1] = uint8_t(w >> 8);
        }
    }
};

inline Frame Flat(int32_t w, int32_t h, Rgb value) {
    return {w, h, 16, 0, [value](int32_t, int32_t) { return value; }};
}

// The value a 16-bit component of v holds, normalised.
inline double Quantised16(double v) { return std::lround(v * 65535) / 65535.0; }

// SMPTE ST 2084, written from the standard's text.
inline double Pq(double nits) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double y = std::pow(nits / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}
inline double PqEotf(double code) {
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double e = std::pow(code, 1 / m2);
    return 10000 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1 / m1);
}

using Values = L1Values;

// The filter's formula, written out: each value moves toward the frame's by a
// logistic weight of its change, scaled by 24 / fps.
inline Values Filtered(const Values& f, const Values& p, double fps) {
    const double k = 24 / fps;
    const double wMin = k / (1 + std::exp(-8 * (std::fabs(f.min - p.min) - 0.5)));
    const double wMid = k / (1 + std::exp(-32 * (std::fabs(f.mid - p.mid) - 0.25)));
    const double wMax =
        k / (1 + std::exp(-8 * (std::fabs(f.max - p.max) - (f.max > p.max ? 0.125 : 0.8))));
    Values o{p.min + wMin * (f.min - p.min), p.mid + wMid * (f.mid - p.mid),
             p.max + wMax * (f.max - p.max)};
    o.min = std::max(o.min, 0.0), o.mid = std::max(o.mid, 0.0), o.max = std::max(o.max, 0.0);
    o.min = std::min(o.min, o.mid);
    o.max = std::max(o.max, o.mid);
    return o;
}

}  // namespace l1test

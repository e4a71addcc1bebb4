#pragma once

// The analysis image: three planes of doubles, one per component.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class ImagePlane {
public:
    ImagePlane() = default;
    // width x height zeros.
    ImagePlane(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Checked access: std::runtime_error "pixel out of range" unless
    // 0 <= x < width and 0 <= y < height.
    double Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, double value);

    // Row by row: pixel (x, y) is element width * y + x.
    const std::vector<double>& Pixels() const { return m_pixels; }
    std::vector<double>& Pixels() { return m_pixels; }
    double* Row(int32_t y) { return m_pixels.data() + size_t(m_width) * size_t(y); }
    const double* Row(int32_t y) const { return m_pixels.data() + size_t(m_width) * size_t(y); }

private:
    void Check(int32_t x, int32_t y) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<double> m_pixels;
};

class PlanarImage {
public:
    PlanarImage() = default;
    // Three planes of width x height zeros.
    PlanarImage(int32_t width, int32_t height);

    // std::runtime_error "plane out of range" for an index above 2.
    ImagePlane& Plane(int32_t index);
    const ImagePlane& Plane(int32_t index) const;

    int32_t Width() const { return m_planes[0].Width(); }
    int32_t Height() const { return m_planes[0].Height(); }
    int32_t ChannelCount() const { return m_channelCount; }
    void SetChannelCount(int32_t count) { m_channelCount = count; }

private:
    std::array<ImagePlane, 3> m_planes;
    int32_t m_channelCount = 3;
};

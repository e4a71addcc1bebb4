#pragma once

// The analysis image: three planes of doubles, one per component.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Makes the elements a vector grows by default-initialised (doubles are then
// not zeroed), for planes that are filled whole right after.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
};
using PixelVector = std::vector<double, DefaultInitAllocator<double>>;

class ImagePlane {
public:
    ImagePlane() = default;
    // width x height zeros.
    ImagePlane(int32_t width, int32_t height);
    // width x height pixels of no defined value, for a plane filled whole.
    static ImagePlane Unfilled(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

    // Checked access: std::runtime_error "pixel out of range" unless
    // 0 <= x < width and 0 <= y < height.
    double Get(int32_t x, int32_t y) const;
    void Set(int32_t x, int32_t y, double value);

    // Row by row: pixel (x, y) is element width * y + x.
    const PixelVector& Pixels() const { return m_pixels; }
    PixelVector& Pixels() { return m_pixels; }
    double* Row(int32_t y) { return m_pixels.data() + size_t(m_width) * size_t(y); }
    const double* Row(int32_t y) const { return m_pixels.data() + size_t(m_width) * size_t(y); }

private:
    void Check(int32_t x, int32_t y) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    PixelVector m_pixels;
};

class PlanarImage {
public:
    PlanarImage() = default;
    // Three planes of width x height zeros.
    PlanarImage(int32_t width, int32_t height);
    // Three planes of no defined values, for an image filled whole.
    static PlanarImage Unfilled(int32_t width, int32_t height);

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

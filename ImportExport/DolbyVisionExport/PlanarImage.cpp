/*
 * Keeps each plane in one row-major vector of doubles and gives checked access to its pixels and
 * to the three planes of an image. Get and Set go through Check before they index. The Unfilled
 * variants build the same shapes without zeroing, so their pixels must be written before they are
 * read.
 */
#include "ImportExport/DolbyVisionExport/PlanarImage.h"

#include <stdexcept>

ImagePlane::ImagePlane(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_pixels(size_t(width) * size_t(height), 0.0) {
    if (width < 0 || height < 0) throw std::runtime_error("pixel out of range");
}

ImagePlane ImagePlane::Unfilled(int32_t width, int32_t height) {
    if (width < 0 || height < 0) throw std::runtime_error("pixel out of range");
    ImagePlane plane;
    plane.m_width = width;
    plane.m_height = height;
    // The size-only constructor goes through DefaultInitAllocator's construct without arguments,
    // which leaves the doubles unset.
    plane.m_pixels = PixelVector(size_t(width) * size_t(height));
    return plane;
}

void ImagePlane::Check(int32_t x, int32_t y) const {
    // Each coordinate is tested by itself: with a width of 4, x = 5 and y = 0 would otherwise read
    // element 5, which is pixel (1, 1).
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) {
        throw std::runtime_error("pixel out of range");
    }
}

double ImagePlane::Get(int32_t x, int32_t y) const {
    Check(x, y);
    return m_pixels[size_t(m_width) * size_t(y) + size_t(x)];
}

void ImagePlane::Set(int32_t x, int32_t y, double value) {
    Check(x, y);
    m_pixels[size_t(m_width) * size_t(y) + size_t(x)] = value;
}

PlanarImage::PlanarImage(int32_t width, int32_t height)
    : m_planes{ImagePlane(width, height), ImagePlane(width, height), ImagePlane(width, height)} {}

PlanarImage PlanarImage::Unfilled(int32_t width, int32_t height) {
    PlanarImage image;
    for (ImagePlane& plane : image.m_planes) plane = ImagePlane::Unfilled(width, height);
    return image;
}

ImagePlane& PlanarImage::Plane(int32_t index) {
    if (index < 0 || index > 2) throw std::runtime_error("plane out of range");
    return m_planes[size_t(index)];
}

const ImagePlane& PlanarImage::Plane(int32_t index) const {
    if (index < 0 || index > 2) throw std::runtime_error("plane out of range");
    return m_planes[size_t(index)];
}

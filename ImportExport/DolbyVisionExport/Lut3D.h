#pragma once

// A three-dimensional look-up table of three output channels, read from a
// binary LUT file and sampled by trilinear interpolation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Lut3D {
public:
    // Maps an input value u of an axis to (u - offset) / scale: 0 at the
    // axis's minimum, 1 at its maximum.
    struct InputRange {
        float offset = 0.0f;
        float scale = 1.0f;
    };

    Lut3D() = default;

    // Grid coordinates of an input point, each clamped to 0 .. size - 1 (a NaN
    // becomes 0).
    std::array<float, 3> ToGridCoordinates(float u0, float u1, float u2) const;

    // Trilinear interpolation of output channel 0..2 at grid coordinates
    // (clamped to the grid). Raises std::logic_error on a LUT with no values
    // and std::out_of_range for another channel.
    float InterpolateChannel(float g0, float g1, float g2, int channel) const;

    // Replaces the three values by the LUT's three outputs. Raises
    // std::logic_error on a LUT with no values.
    void Apply(float& c0, float& c1, float& c2) const;
    // Apply on each of count pixels of three interleaved values, in place,
    // with the same results. Raises std::logic_error on a LUT with no values.
    void ApplyInterleaved(float* pixels, size_t count) const;

    bool IsLoaded() const { return !m_values.empty(); }
    const std::array<InputRange, 3>& InputRanges() const { return m_inputRanges; }
    const std::array<uint64_t, 3>& GridSizes() const { return m_gridSizes; }
    const std::vector<float>& Values() const { return m_values; }

private:
    friend void ReadBinaryLut3D(Lut3D& lut, const std::string& path);

    void CheckLoaded() const;
    // Element index of channel c at grid point (i0, i1, i2): channel by
    // channel, axis 0 fastest, axis 2 slowest.
    size_t Index(int c, uint64_t i0, uint64_t i1, uint64_t i2) const {
        return size_t(((uint64_t(c) * m_gridSizes[2] + i2) * m_gridSizes[1] + i1) * m_gridSizes[0] +
                      i0);
    }
    // The grid cell of coordinates inside the grid: the element of its lower
    // corner's channel 0 in m_points, the element steps to the next corner
    // along each axis (0 at an upper edge) and the fractions along each axis.
    struct Cell {
        size_t base;
        size_t step[3];
        double f[3];
    };
    Cell CellAt(const std::array<float, 3>& g) const;
    // The interpolation itself, in the cell of coordinates inside the grid:
    // of the three channels, or of one.
    void InterpolateAll(const Cell& cell, float out[3]) const;
    float Interpolate(const Cell& cell, int channel) const;

    std::array<InputRange, 3> m_inputRanges{};
    std::array<uint64_t, 3> m_gridSizes{};
    std::vector<float> m_values;
    // m_values grid point by grid point, the three channels of a point side
    // by side, so that the corners of a cell are read together for all three;
    // one value more after the last point.
    std::vector<float> m_points;
    // The last grid coordinate of each axis (0 for an axis of a LUT never
    // loaded).
    std::array<float, 3> m_lastGridPoints{};
};

// Fills the LUT from a binary LUT file, or raises (std::runtime_error when the
// file cannot be opened, std::logic_error for a file that cannot be read as a
// LUT) and leaves the LUT as it was.
void ReadBinaryLut3D(Lut3D& lut, const std::string& path);

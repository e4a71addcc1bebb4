/*
 * Tests the reading of binary 3D LUT files and the sampling of the loaded table. LutFile builds a
 * file in memory, the fixture writes it to a temporary directory, and ReadBinaryLut3D turns it
 * into a Lut3D. Results are compared with the numbers put into the file, with the separate
 * interpolation in ReferenceApply or, for runs of pixels, with single calls of Apply. Malformed
 * files must raise a particular error and leave an already loaded table as it was.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImportExport/DolbyVisionExport/Lut3D.h"
#include "support/TempDir.h"

namespace {

// The contents of a binary LUT file, laid out byte by byte as the format has
// it: version tag, packing, LUT type, three grid sizes, three (minimum,
// maximum) ranges in 1/32767, then the values in 1/65535.
struct LutFile {
    char packing = 'l';
    std::array<int16_t, 3> sizes{2, 2, 2};
    std::array<int16_t, 6> ranges{0, 32767, 0, 32767, 0, 32767};
    // Grouped by channel; within a channel axis 0 runs fastest and axis 2 slowest.
    std::vector<uint16_t> values;

    // The product is formed in int, so the grid has to be small. The case with 32767 points per
    // axis goes through Bytes alone, which does not call this.
    size_t ValueCount() const { return size_t(3 * sizes[0] * sizes[1] * sizes[2]); }
    // With sizes {3, 4, 5}, channel 1 at (2, 3, 4) is ((1 * 5 + 4) * 4 + 3) * 3 + 2 = 119, the
    // last of that channel's values 60 to 119.
    size_t Index(int c, int i0, int i1, int i2) const {
        return size_t(((c * sizes[2] + i2) * sizes[1] + i1) * sizes[0] + i0);
    }
    double Value(int c, int i0, int i1, int i2) const {
        return values[Index(c, i0, i1, i2)] / 65535.0;
    }

    // Writes the fields as they stand, without checking that sizes and values agree; the
    // malformed-file cases depend on that.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = {'V', '1', '.', '0', uint8_t(packing)};
        // Low byte first. Negative numbers go out in two's complement: -32767 becomes 0x8001 and
        // is stored as 01 80.
        const auto put16 = [&](uint16_t v) {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        };
        for (char ch : std::string("RGB3DLUT")) b.push_back(uint8_t(ch));
        for (int16_t s : sizes) put16(uint16_t(s));
        for (int16_t r : ranges) put16(uint16_t(r));
        for (uint16_t v : values) put16(v);
        return b;
    }
};

// 4 bytes of version tag, 1 of packing, 8 of LUT type, 3 * 2 of sizes and 6 * 2 of ranges.
constexpr size_t kHeaderSize = 31;

// Channel c equals the coordinate of axis c, 0 .. 1 over the grid.
LutFile Identity(std::array<int16_t, 3> sizes) {
    LutFile f;
    f.sizes = sizes;
    f.values.resize(f.ValueCount());
    for (int c = 0; c < 3; ++c)
        for (int i2 = 0; i2 < sizes[2]; ++i2)
            for (int i1 = 0; i1 < sizes[1]; ++i1)
                for (int i0 = 0; i0 < sizes[0]; ++i0) {
                    const int i[3] = {i0, i1, i2};
                    // An axis with one point has no span to divide by, so its coordinate is 0.
                    const double t = sizes[c] > 1 ? double(i[c]) / (sizes[c] - 1) : 0.0;
                    // On a three-point axis the middle is 0.5 * 65535 = 32767.5, which lround
                    // takes to 32768.
                    f.values[f.Index(c, i0, i1, i2)] = uint16_t(std::lround(t * 65535));
                }
    return f;
}

// Values with no structure (a fixed linear congruential sequence).
LutFile Scrambled(std::array<int16_t, 3> sizes, std::array<int16_t, 6> ranges) {
    LutFile f;
    f.sizes = sizes;
    f.ranges = ranges;
    uint32_t x = 12345;
    for (size_t n = 0; n < f.ValueCount(); ++n) {
        // Unsigned arithmetic wraps at 2^32, so the sequence is the same in each run and a failing
        // index can be found again. The upper 16 bits are used because the low bits of such a
        // sequence repeat after short periods.
        x = x * 1103515245u + 12345u;
        f.values.push_back(uint16_t(x >> 16));
    }
    return f;
}

// Trilinear interpolation written as the weighted sum of the eight corners,
// from the file's own numbers.
std::array<double, 3> ReferenceApply(const LutFile& f, const std::array<double, 3>& u) {
    int i[3];
    double w[3];
    int next[3];
    for (int a = 0; a < 3; ++a) {
        const double minimum = f.ranges[2 * a] / 32767.0;
        const double maximum = f.ranges[2 * a + 1] / 32767.0;
        const int last = f.sizes[a] - 1;
        // Maps the axis range to 0 .. last. On a three-point axis from -1 to 1, 0.5 gives (0.5 +
        // 1) / 2 * 2 = 1.5: halfway between points 1 and 2.
        double g = (u[a] - minimum) / (maximum - minimum) * last;
        g = std::clamp(g, 0.0, double(last));
        i[a] = std::min(int(std::floor(g)), last);
        w[a] = g - i[a];
        // At the last point, and on an axis of one point, the upper neighbour is the point itself.
        // Its weight is 0 there, so the index only has to stay inside the table.
        next[a] = std::min(i[a] + 1, last);
    }
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c)
        for (int corner = 0; corner < 8; ++corner) {
            int p[3];
            double weight = 1;
            for (int a = 0; a < 3; ++a) {
                // Bit a of corner picks the upper neighbour on axis a. Corner 5 is high on axes 0
                // and 2 and weighs w[0] * (1 - w[1]) * w[2]; the eight weights add up to 1.
                const bool high = corner & (1 << a);
                p[a] = high ? next[a] : i[a];
                weight *= high ? w[a] : 1 - w[a];
            }
            out[c] += weight * f.Value(c, p[0], p[1], p[2]);
        }
    return out;
}

class Lut3DFileTest : public ::testing::Test {
protected:
    std::string Write(const std::vector<uint8_t>& bytes, const std::string& name = "lut.bcms") {
        const std::string path = m_dir / name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a reader gets the path. Calls with the default name replace the same
        // file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    Lut3D Load(const LutFile& f) {
        Lut3D lut;
        ReadBinaryLut3D(lut, Write(f.Bytes()));
        return lut;
    }

    TempDir m_dir;
};

TEST(Lut3DTest, NewLutHasUnitRangesNoGridAndNoValues) {
    const Lut3D lut;
    for (const auto& r : lut.InputRanges()) {
        EXPECT_EQ(r.offset, 0.0f);
        EXPECT_EQ(r.scale, 1.0f);
    }
    EXPECT_EQ(lut.GridSizes(), (std::array<uint64_t, 3>{0, 0, 0}));
    EXPECT_TRUE(lut.Values().empty());
    EXPECT_FALSE(lut.IsLoaded());
}

TEST(Lut3DTest, LutNeverLoadedRefusesToBeSampled) {
    const Lut3D lut;
    float a = 0.5f, b = 0.5f, c = 0.5f;
    EXPECT_THROW(lut.Apply(a, b, c), std::logic_error);
    // The refusal has to come before anything is written to the arguments, which are both input
    // and output.
    EXPECT_EQ(a, 0.5f);
    EXPECT_THROW(lut.InterpolateChannel(0, 0, 0, 0), std::logic_error);
    // Unlike sampling, the coordinate mapping does not throw without a grid; it gives 0 even for
    // inputs outside 0 .. 1.
    EXPECT_EQ(lut.ToGridCoordinates(0.5f, 2.0f, -1.0f), (std::array<float, 3>{0, 0, 0}));
}

TEST_F(Lut3DFileTest, FileFieldsBecomeRangesSizesAndValues) {
    const LutFile f = Scrambled({3, 4, 5}, {-32767, 32767, 0, 16384, -8192, 24576});
    const Lut3D lut = Load(f);
    EXPECT_EQ(lut.GridSizes(), (std::array<uint64_t, 3>{3, 4, 5}));
    // Pairs of offset and scale, where offset is the minimum and scale is maximum minus minimum.
    // The last axis runs from -8192 to 24576, so its scale is 32768 / 32767, slightly more than 1.
    const float expected[3][2] = {
        {-1.0f, 2.0f}, {0.0f, 16384 / 32767.0f}, {-8192 / 32767.0f, 32768 / 32767.0f}};
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(lut.InputRanges()[a].offset, expected[a][0]) << a;
        EXPECT_FLOAT_EQ(lut.InputRanges()[a].scale, expected[a][1]) << a;
    }
    // An ASSERT, because the loop below indexes both arrays and must not start if the counts
    // differ.
    ASSERT_EQ(lut.Values().size(), f.ValueCount());
    for (size_t n = 0; n < f.values.size(); ++n)
        ASSERT_EQ(lut.Values()[n], f.values[n] / 65535.0f) << n;
}

TEST_F(Lut3DFileTest, IdentityLutReturnsItsInputs) {
    // Trilinear interpolation reproduces a linear function, so inputs between grid points come
    // back too. The unequal sizes of the second grid would expose axes taken in the wrong order.
    for (const auto& sizes : {std::array<int16_t, 3>{2, 2, 2}, std::array<int16_t, 3>{5, 3, 9}}) {
        const Lut3D lut = Load(Identity(sizes));
        for (const auto& in : {std::array<float, 3>{0, 0, 0},
                               {1, 1, 1},
                               {0.25f, 0.5f, 0.75f},
                               {0.9f, 0.1f, 0.33f},
                               {1, 0, 0.5f}}) {
            float a = in[0], b = in[1], c = in[2];
            lut.Apply(a, b, c);
            // Rounding to 16 bits puts a stored value off by up to 0.5 / 65535, about 7.6e-6, so
            // the tolerance cannot be much tighter than 1e-5.
            EXPECT_NEAR(a, in[0], 1e-5) << sizes[0];
            EXPECT_NEAR(b, in[1], 1e-5) << sizes[1];
            EXPECT_NEAR(c, in[2], 1e-5) << sizes[2];
        }
    }
}

// A table's grid points along each axis and the range each axis covers
// (minimum, maximum per axis, in 1/32767).
struct LutShape {
    std::array<int16_t, 3> sizes;
    std::array<int16_t, 6> ranges;
};

TEST_F(Lut3DFileTest, SamplingMatchesTrilinearInterpolationOfTheFile) {
    // Beside the plain unit cube, these cover unequal sizes, ranges that start below or above 0,
    // and an axis with a single point.
    const LutShape shapes[] = {
        {{2, 2, 2}, {0, 32767, 0, 32767, 0, 32767}},
        {{3, 4, 5}, {-32767, 32767, 0, 16384, -8192, 24576}},
        {{1, 3, 2}, {0, 32767, -16384, 16384, 0, 32767}},
        {{17, 9, 6}, {-16384, 32767, -32767, 0, 100, 30000}},
    };
    for (const auto& shape : shapes) {
        const LutFile f = Scrambled(shape.sizes, shape.ranges);
        const Lut3D lut = Load(f);
        for (int k = 0; k < 64; ++k) {
            // Points across each range and a little beyond both ends.
            std::array<double, 3> u{};
            for (int a = 0; a < 3; ++a) {
                const double minimum = shape.ranges[2 * a] / 32767.0;
                const double maximum = shape.ranges[2 * a + 1] / 32767.0;
                // fmod gives 0 up to 1, so t runs from -0.1 up to 1.1. The factor a + 3 makes the
                // axes step differently: for k = 0, axis 0 has fmod 0.411 and t = 0.3932.
                const double t = -0.1 + 1.2 * std::fmod(0.137 * (k + 1) * (a + 3), 1.0);
                // Rounded to float here so that the reference and the LUT start from the same
                // number.
                u[a] = float(minimum + t * (maximum - minimum));
            }
            const std::array<double, 3> expected = ReferenceApply(f, u);
            float a = float(u[0]), b = float(u[1]), c = float(u[2]);
            lut.Apply(a, b, c);
            EXPECT_NEAR(a, expected[0], 1e-5) << shape.sizes[0] << " point " << k;
            EXPECT_NEAR(b, expected[1], 1e-5) << shape.sizes[0] << " point " << k;
            EXPECT_NEAR(c, expected[2], 1e-5) << shape.sizes[0] << " point " << k;
        }
    }
}

TEST_F(Lut3DFileTest, GridPointsGiveTheStoredValuesExactly) {
    const LutFile f = Scrambled({3, 4, 5}, {0, 32767, 0, 32767, 0, 32767});
    const Lut3D lut = Load(f);
    for (int c = 0; c < 3; ++c)
        for (int i2 = 0; i2 < 5; ++i2)
            for (int i1 = 0; i1 < 4; ++i1)
                for (int i0 = 0; i0 < 3; ++i0)
                    ASSERT_EQ(lut.InterpolateChannel(float(i0), float(i1), float(i2), c),
                              f.values[f.Index(c, i0, i1, i2)] / 65535.0f)
                        << c << " " << i0 << " " << i1 << " " << i2;
}

TEST_F(Lut3DFileTest, InputsAtAndBeyondTheRangeClampToTheGridEnds) {
    const LutFile f = Scrambled({3, 4, 5}, {-32767, 32767, 0, 16384, -8192, 24576});
    const Lut3D lut = Load(f);
    const float minimum[3] = {-1.0f, 0.0f, -8192 / 32767.0f};
    const float maximum[3] = {1.0f, 16384 / 32767.0f, 24576 / 32767.0f};

    // The top of a range must land on the last index itself, 2, 3 and 4 for this grid, without a
    // rounding error.
    EXPECT_EQ(lut.ToGridCoordinates(maximum[0], maximum[1], maximum[2]),
              (std::array<float, 3>{2, 3, 4}));
    EXPECT_EQ(lut.ToGridCoordinates(minimum[0], minimum[1], minimum[2]),
              (std::array<float, 3>{0, 0, 0}));
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(lut.ToGridCoordinates(5.0f, inf, -inf), (std::array<float, 3>{2, 3, 0}));
    // NaN compares false with both limits, so an ordinary clamp would let it through; it has to
    // end up at index 0.
    EXPECT_EQ(lut.ToGridCoordinates(nan, nan, nan), (std::array<float, 3>{0, 0, 0}));

    // Takes its arguments by value and returns them, since Apply overwrites what it is given.
    const auto apply = [&](float a, float b, float c) {
        lut.Apply(a, b, c);
        return std::array<float, 3>{a, b, c};
    };
    const std::array<float, 3> atMax = apply(maximum[0], maximum[1], maximum[2]);
    const std::array<float, 3> atMin = apply(minimum[0], minimum[1], minimum[2]);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(atMax[c], f.values[f.Index(c, 2, 3, 4)] / 65535.0f) << c;
        EXPECT_EQ(atMin[c], f.values[f.Index(c, 0, 0, 0)] / 65535.0f) << c;
    }
    // Each of these inputs lies above its own axis maximum, which is 0.5 on axis 1 and about 0.75
    // on axis 2.
    EXPECT_EQ(apply(3.0f, 1.0f, 2.0f), atMax);
    EXPECT_EQ(apply(-3.0f, -1.0f, -2.0f), atMin);
    // Axes are clamped one by one: the middle input goes to its maximum while its neighbours go to
    // their minimum.
    EXPECT_EQ(apply(-3.0f, 1.0f, -2.0f), apply(minimum[0], maximum[1], minimum[2]));
}

TEST_F(Lut3DFileTest, GridCoordinatesOutsideTheGridAreClamped) {
    const LutFile f = Scrambled({3, 4, 5}, {0, 32767, 0, 32767, 0, 32767});
    const Lut3D lut = Load(f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int c = 0; c < 3; ++c) {
        // 4.5 is less than one step past the last index 4 and must still not be blended with
        // anything beyond it.
        EXPECT_EQ(lut.InterpolateChannel(9.0f, 1e9f, 4.5f, c), lut.InterpolateChannel(2, 3, 4, c));
        EXPECT_EQ(lut.InterpolateChannel(-1.0f, nan, -1e9f, c), lut.InterpolateChannel(0, 0, 0, c));
    }
    // A channel outside 0 .. 2 is an error and is not clamped as coordinates are.
    EXPECT_THROW(lut.InterpolateChannel(0, 0, 0, 3), std::out_of_range);
    EXPECT_THROW(lut.InterpolateChannel(0, 0, 0, -1), std::out_of_range);
}

TEST_F(Lut3DFileTest, BytesAfterTheValuesAreIgnored) {
    const LutFile f = Scrambled({2, 3, 2}, {0, 32767, 0, 32767, 0, 32767});
    std::vector<uint8_t> bytes = f.Bytes();
    bytes.insert(bytes.end(), 1000, 0xAB);
    Lut3D lut;
    ReadBinaryLut3D(lut, Write(bytes));
    EXPECT_EQ(lut.Values().size(), f.ValueCount());
    EXPECT_EQ(lut.Values().back(), f.values.back() / 65535.0f);
}

TEST_F(Lut3DFileTest, MissingFileIsRefusedWithItsPath) {
    Lut3D lut;
    const std::string path = m_dir / "GMLUT_missing.bcms";
    try {
        ReadBinaryLut3D(lut, path);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open LUT file: " + path);
    }
}

TEST_F(Lut3DFileTest, MalformedFilesAreRefusedAndLeaveTheLoadedLutIntact) {
    const LutFile good = Scrambled({3, 3, 3}, {0, 32767, 0, 32767, 0, 32767});
    const std::vector<uint8_t> bytes = good.Bytes();
    const auto cut = [&](size_t n) {
        return std::vector<uint8_t>(bytes.begin(), bytes.begin() + n);
    };
    const auto with = [&](auto change) {
        LutFile f = good;
        change(f);
        return f.Bytes();
    };
    // Fields end at bytes 4, 5, 13, 19 and 31. A cut at one of these drops the next field whole,
    // while a cut between them splits a field. The full table is 81 values in 162 bytes, so
    // kHeaderSize + 81 stops halfway through a value.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "Unable to read LUT version tag from file: "},
        {"cut in the version tag", cut(3), "Unable to read LUT version tag from file: "},
        {"no packing byte", cut(4), "Unable to read LUT data type from file: "},
        {"no LUT type", cut(5), "Unable to read LUT type from file: "},
        {"cut in the LUT type", cut(12), "Unable to read LUT type from file: "},
        {"no sizes", cut(13), "Unable to read LUT size from file: "},
        {"cut in the sizes", cut(18), "Unable to read LUT size from file: "},
        {"no ranges", cut(19), "Unable to read LUT range from file: "},
        {"cut in the ranges", cut(30), "Unable to read LUT range from file: "},
        {"no values", cut(kHeaderSize), "Unable to read all LUT data from file: "},
        {"cut inside the values", cut(kHeaderSize + 81), "Unable to read all LUT data from file: "},
        {"one byte short", cut(bytes.size() - 1), "Unable to read all LUT data from file: "},
        {"big-endian packing", with([](LutFile& f) { f.packing = 'b'; }),
         "Binary 3D LUT only supports little endian packing: "},
        {"no packing", with([](LutFile& f) { f.packing = 0; }),
         "Binary 3D LUT only supports little endian packing: "},
        {"axis of size 0", with([](LutFile& f) { f.sizes[1] = 0; }), "Invalid LUT size in file: "},
        {"negative axis", with([](LutFile& f) { f.sizes[0] = -3; }), "Invalid LUT size in file: "},
        {"two negative axes", with([](LutFile& f) {
             // The product of these sizes is 27, the same as for the good file, so a check of the
             // product alone would let them pass.
             f.sizes = {-3, -3, 3};
         }),
         "Invalid LUT size in file: "},
        {"grid far larger than the file", with([](LutFile& f) {
             // These sizes call for about 211 terabytes of values. The reader has to report
             // missing data and not fail while allocating room for them, as bad_alloc would not be
             // caught below.
             f.sizes = {32767, 32767, 32767};
         }),
         "Unable to read all LUT data from file: "},
    };

    Lut3D lut;
    ReadBinaryLut3D(lut, Write(bytes, "good.bcms"));
    // A copy, to be compared after each refused file: a reader that filled the LUT while still
    // checking would change it.
    const std::vector<float> values = lut.Values();
    for (const auto& c : cases) {
        const std::string path = Write(c.bytes);
        try {
            ReadBinaryLut3D(lut, path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error + path) << c.name;
        }
        EXPECT_EQ(lut.Values(), values) << c.name;
        EXPECT_EQ(lut.GridSizes(), (std::array<uint64_t, 3>{3, 3, 3})) << c.name;
        EXPECT_EQ(lut.InputRanges()[0].scale, 1.0f) << c.name;
    }
}

TEST_F(Lut3DFileTest, DirectoryIsRefusedAsUnreadable) {
    Lut3D lut;
    try {
        ReadBinaryLut3D(lut, m_dir.path());
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        // The error is that of an unreadable version tag, not of a file that cannot be opened, so
        // it is a logic_error here.
        EXPECT_EQ(std::string(e.what()),
                  "Unable to read LUT version tag from file: " + m_dir.path());
    }
    EXPECT_FALSE(lut.IsLoaded());
}

}  // namespace

// Runs of pixels sampled together give Apply's results bit for bit, whatever
// the run's length against the blocks it is taken in, at grid points, across
// and beyond each range, at infinities, NaN and signed zeros.
TEST_F(Lut3DFileTest, RunsOfPixelsGiveTheResultsOfApplyBitForBit) {
    const LutShape shapes[] = {
        {{2, 2, 2}, {0, 32767, 0, 32767, 0, 32767}},
        {{1, 3, 2}, {0, 32767, -16384, 16384, 0, 32767}},
        {{17, 9, 6}, {-16384, 32767, -32767, 0, 100, 30000}},
        {{33, 33, 33}, {-16384, 32767, -16384, 32767, -16384, 32767}},
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Paired on the first two axes below, with the third held at 0.25, which makes 81 pixels.
    const float special[] = {inf, -inf, nan, 0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e-30f};
    for (const auto& shape : shapes) {
        const Lut3D lut = Load(Scrambled(shape.sizes, shape.ranges));
        std::vector<float> inputs;
        for (float s : special)
            for (float t : special) inputs.insert(inputs.end(), {s, t, 0.25f});
        for (int a = 0; a < 3; ++a) {
            // Every grid point of each axis, and just beside it.
            const float minimum = shape.ranges[2 * a] / 32767.0f;
            const float range = shape.ranges[2 * a + 1] / 32767.0f - minimum;
            const int last = shape.sizes[a] - 1;
            for (int i = 0; i <= last; ++i) {
                // An axis with one point would divide 0 by 0, so its minimum is used directly.
                const float u = minimum + (last > 0 ? range * float(i) / float(last) : 0.0f);
                // The neighbouring floats on both sides show whether a run and Apply pick the same
                // cell when rounding decides it.
                for (float v : {u, std::nextafter(u, -inf), std::nextafter(u, inf)}) {
                    std::array<float, 3> p{0.3f, 0.6f, 0.9f};
                    p[size_t(a)] = v;
                    inputs.insert(inputs.end(), p.begin(), p.end());
                }
            }
        }
        uint32_t x = 99;
        // Fills up to 1100 pixels of three floats. The inputs so far are whole pixels and 3300 is
        // a multiple of 3, so the last pixel is complete too.
        while (inputs.size() < 3 * 1100) {
            x = x * 1664525u + 1013904223u;
            // x >> 8 has 24 bits, which a float holds exactly, so the quotient stays below 1 and
            // the input lies between -0.7 and about 1.2.
            inputs.push_back(-0.7f + 1.9f * float(x >> 8) / float(1 << 24));
        }
        std::vector<float> expected = inputs;
        for (size_t i = 0; i < expected.size(); i += 3)
            lut.Apply(expected[i], expected[i + 1], expected[i + 2]);
        // Lengths just below, at and just above 4 and 256 test a run that ends inside a block,
        // fills it or spills into the next. A count of 0 must simply return.
        for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(255),
                             size_t(256), size_t(257), size_t(1100)}) {
            // The run starts at a pixel of no particular alignment.
            for (size_t first : {size_t(0), size_t(7)}) {
                if (first + count > 1100) continue;
                // A fresh copy, because ApplyInterleaved works in place and the inputs are needed
                // for the other lengths.
                std::vector<float> run(inputs.begin() + std::ptrdiff_t(3 * first),
                                       inputs.begin() + std::ptrdiff_t(3 * (first + count)));
                lut.ApplyInterleaved(run.data(), count);
                for (size_t i = 0; i < run.size(); ++i) {
                    uint32_t got, want;
                    // The bits are compared because float equality would accept 0.0 for -0.0 and
                    // reject two identical NaNs.
                    std::memcpy(&got, &run[i], sizeof got);
                    std::memcpy(&want, &expected[3 * first + i], sizeof want);
                    ASSERT_EQ(got, want) << shape.sizes[0] << " run of " << count << " from "
                                         << first << ", value " << i;
                }
            }
        }
    }
    const Lut3D empty;
    float p[3] = {0, 0, 0};
    // The run version refuses a LUT that was never loaded with the same exception type as Apply.
    EXPECT_THROW(empty.ApplyInterleaved(p, 1), std::logic_error);
}

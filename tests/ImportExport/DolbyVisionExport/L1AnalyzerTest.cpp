/*
 * Checks the level-1 analysis of video frames against values worked out by hand or by the formulas
 * in L1Frames.h. Frames are generated from a pixel function, wrapped as samples and sent through
 * Analyse, which expects three routes through the converter and analyzer to agree. Version 4 is
 * tested on plain component values, versions 2 and 3 on LMS values in PQ code. Further tests cover
 * refused input, the row stride and the temporal filter, whose result for one frame is the
 * previous value for the next.
 */
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"
#include "L1Frames.h"

namespace {

using l1test::Frame;
using l1test::Pq;
using l1test::PqEotf;
using l1test::Quantised16;
using l1test::Rgb;

// Flattens an error into one string that a test can compare. An XError becomes its code, action
// and value; another std::exception becomes its message. A body that raises nothing gives an empty
// string, which differs from any expected text.
std::string Raised(const std::function<void()>& body) {
    try {
        body();
    } catch (const XError& e) {
        return e.GetCode() + " " + *e.FindParam("str preventedAction") + " " +
               *e.FindParam("int32 unableValue");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Owns the single reference that Frame::Sample hands out and releases it on leaving the scope,
// also when a conversion throws. It must not be copied, since both copies would release the same
// reference.
struct SampleRef {
    NVS::AVideoSample* s;
    explicit SampleRef(NVS::AVideoSample* sample) : s(sample) {}
    ~SampleRef() { s->Release(); }
};

// The analysis of a frame the way the export runs it (row by row into the
// statistics), through the down-scaled image, and the way the analyzer's own
// steps run it on the whole converted image: the same values bit for bit.
L1Values Analyse(const Frame& frame, int version, std::string space = "", std::string eotf = "") {
    const DolbyVisionL1Analyzer analyzer(version, space, eotf);
    SampleRef sample(frame.Sample());
    const NVS::UncompressedFormat format = frame.Format();
    const L1Values byRows = analyzer.AnalyzeSample(*sample.s, format);
    const L1Values fused =
        analyzer.AnalyzeDownsampled(ConvertSampleToDownsampledImage(*sample.s, format));
    PlanarImage whole;
    ConvertSampleToPlanarImage(*sample.s, whole, format);
    L1Values plain;
    analyzer.AnalyzeFrame(std::move(whole), plain.min, plain.mid, plain.max);
    // EXPECT_EQ on doubles is exact but takes 0.0 and -0.0 as equal, so a test that cares about
    // the sign of zero has to check it itself.
    for (const L1Values& v : {byRows, fused}) {
        EXPECT_EQ(v.min, plain.min);
        EXPECT_EQ(v.mid, plain.mid);
        EXPECT_EQ(v.max, plain.max);
    }
    return plain;
}

void ExpectValues(const L1Values& v, double min, double mid, double max, double tolerance) {
    EXPECT_NEAR(v.min, min, tolerance);
    EXPECT_NEAR(v.mid, mid, tolerance);
    EXPECT_NEAR(v.max, max, tolerance);
}

TEST(L1Version4, FlatBlackAndWhiteFramesAtEveryDepth) {
    for (const int32_t type : {1, 2, 16, 32}) {
        Frame white = l1test::Flat(8, 4, {1, 1, 1});
        white.componentType = type;
        ExpectValues(Analyse(white, 4), 1, 1, 1, 0);
        Frame black = l1test::Flat(8, 4, {0, 0, 0});
        black.componentType = type;
        ExpectValues(Analyse(black, 4), 0, 0, 0, 0);
    }
    // 32768 of 65535 is about one half.
    Frame half = l1test::Flat(4, 2, {32768 / 65535.0, 32768 / 65535.0, 32768 / 65535.0});
    EXPECT_EQ(Analyse(half, 4).mid, 32768 / 65535.0);
    // The minimum starts at 1: float components above 1 report 1.
    Frame bright = l1test::Flat(4, 2, {1.5, 2, 3});
    bright.componentType = 32;
    // The peak of a pixel is 3, so mid and max are 3: they are not held at 1 as the minimum is.
    ExpectValues(Analyse(bright, 4), 1, 3, 3, 0);
}

TEST(L1Version4, NaNComponentsAreNeverTakenAndNegativeExtremesReportZero) {
    const double nan = std::nan("");
    // Pixel 0 starts with a NaN, pixel 1 has two; the others are known.
    const std::vector<Rgb> pixels = {
        {nan, 0.5, 0.25}, {0.75, nan, nan}, {0.2, 0.3, 0.125}, {0.375, 0.375, 0.375}};
    const Frame mixed{2, 2, 32, 0, [&](int32_t x, int32_t y) { return pixels[size_t(2 * y + x)]; }};
    // The frame stores floats, so expected values need the same rounding; 0.5, 0.75 and 0.375 are
    // exact in binary and can be written as they are.
    const auto f = [](double v) { return double(float(v)); };
    // Version 4 takes its minimum over single components: 0.125 is the B of pixel 2, whose peak is
    // 0.3. The peaks 0.5, 0.75, 0.3 and 0.375 average to about 0.48125.
    ExpectValues(Analyse(mixed, 4), f(0.125), (0.5 + 0.75 + f(0.3) + 0.375) / 4, 0.75, 0);
    // Nothing above 0 (negative values, zeros of either sign, NaN): all 0.
    const std::vector<Rgb> dark = {{-0.5, -0.0, nan}, {0.0, -0.25, -0.0}};
    const Frame below{2, 1, 32, 0, [&](int32_t x, int32_t) { return dark[size_t(x)]; }};
    const L1Values v = Analyse(below, 4);
    ExpectValues(v, 0, 0, 0, 0);
    EXPECT_FALSE(std::signbit(v.min));
    EXPECT_FALSE(std::signbit(v.max));
}

TEST(L1Version4, ASingleBrightPixelCountsOnceAndIsHalvedFrom1080Lines) {
    const auto onePixel = [](int32_t w, int32_t h) {
        return Frame{w, h, 16, 0, [](int32_t x, int32_t y) {
                         return x == 3 && y == 5 ? Rgb{1, 0, 0} : Rgb{0, 0, 0};
                     }};
    };
    ExpectValues(Analyse(onePixel(1280, 720), 4), 0, 1.0 / (1280 * 720), 1, 1e-15);
    // 1920 x 1080 is analysed at 960 x 540: the pixel is a quarter of its block.
    ExpectValues(Analyse(onePixel(1920, 1080), 4), 0, 0.25 / (960 * 540), 0.25, 1e-15);
}

TEST(L1Version4, ARampAveragesItsPeaks) {
    // R rises 0 .. 1 over 256 columns; G and B stay 0.
    const Frame ramp{256, 3, 1, 0, [](int32_t x, int32_t) { return Rgb{x / 255.0, 0, 0}; }};
    ExpectValues(Analyse(ramp, 4), 0, 0.5, 1, 1e-15);
    // Peaks are per pixel: B in the first half, G in the second.
    const Frame split{4, 1, 1, 0, [](int32_t x, int32_t) {
                          return x < 2 ? Rgb{0, 0, 51 / 255.0} : Rgb{0, 102 / 255.0, 0};
                      }};
    // The peaks are 51, 51, 102 and 102, with mean 76.5 / 255 = 0.3. G averaged alone would give
    // 0.2 and B alone 0.1, so a mean taken per channel would fail.
    ExpectValues(Analyse(split, 4), 0, (51 + 102) / 2.0 / 255, 102 / 255.0, 1e-15);
}

// The PQ code of the LMS of linear RGB (cd/m^2), from the published BT.709
// RGB-to-XYZ matrix and the D65-normalised Hunt-Pointer-Estevez matrix.
std::array<double, 3> Bt709PqLms(double r, double g, double b) {
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double l = 0.400238220153002 * x + 0.707593156246992 * y - 0.080805581487871 * z;
    const double m = -0.226298103801373 * x + 1.16531559130823 * y + 0.0457007745416723 * z;
    const double s = 0.918224951158247 * z;
    // A negative base with a fractional exponent makes pow return NaN, so a sum below 0 is raised
    // to 0 before it is coded.
    return {Pq(std::max(l, 0.0)), Pq(std::max(m, 0.0)), Pq(std::max(s, 0.0))};
}

// The parameter is the algorithm version. Version 4 does not take part: it works on component
// values and accepts the empty names that versions 2 and 3 refuse.
class L1ColourVersion : public testing::TestWithParam<int> {};

TEST_P(L1ColourVersion, FlatGreyAtKnownNitsKeepsItsPqCode) {
    // Rounding to a 16-bit step first makes the expected code the one the frame really stores, so
    // the tolerance need not cover quantisation.
    const double code = Quantised16(Pq(1000));
    for (const char* space : {"bt709", "bt2020", "p3d65"}) {
        ExpectValues(Analyse(l1test::Flat(6, 4, {code, code, code}), GetParam(), space, "pq"), code,
                     code, code, 2e-6);
    }
    // BT.1886 white is the 100 cd/m^2 of the default target.
    ExpectValues(Analyse(l1test::Flat(6, 4, {1, 1, 1}), GetParam(), "bt709", "gamma_bt1886"),
                 Pq(100), Pq(100), Pq(100), 2e-6);
}

TEST_P(L1ColourVersion, ASaturatedRedTakesTheLmsOfTheRedPrimary) {
    const double code = Quantised16(Pq(1000));
    const double nits = PqEotf(code);
    // With G and B at 0 the L sum is the largest, about 0.314 of the nits against 0.155 for M and
    // 0.018 for S, so the peak is roughly Pq(314).
    const std::array<double, 3> lms = Bt709PqLms(nits, 0, 0);
    const double peak = std::max({lms[0], lms[1], lms[2]});
    ExpectValues(Analyse(l1test::Flat(6, 4, {code, 0, 0}), GetParam(), "bt709", "pq"), peak, peak,
                 peak, 2e-4);
    // Blue is another colour: the frame's B, G, R order reaches the planes as R, G, B.
    const std::array<double, 3> blue = Bt709PqLms(0, 0, nits);
    const double bluePeak = std::max({blue[0], blue[1], blue[2]});
    // Guards the next check: if the two peaks were alike, swapped R and B planes would go
    // unnoticed. Blue peaks in S, at about 0.873 of the nits.
    EXPECT_GT(std::fabs(bluePeak - peak), 0.01);
    EXPECT_NEAR(Analyse(l1test::Flat(6, 4, {0, 0, code}), GetParam(), "bt709", "pq").max, bluePeak,
                2e-4);
}

TEST_P(L1ColourVersion, TheMinimumIsTheSmallestPerPixelPeak) {
    // Left half grey at 100 cd/m^2, right half black (whose LMS peak is PQ(0)).
    const double code = Quantised16(Pq(100));
    const Frame f{4, 2, 16, 0, [code](int32_t x, int32_t) {
                      return x < 2 ? Rgb{code, code, code} : Rgb{0, 0, 0};
                  }};
    // Pq(0) is not 0: what remains is 0.8359375 to the power 78.84, about 7e-7. The mean is taken
    // over PQ codes, not over light.
    ExpectValues(Analyse(f, GetParam(), "bt709", "pq"), Pq(0), (code + Pq(0)) / 2, code, 2e-6);
}

TEST_P(L1ColourVersion, UnknownNamesReachTheCaller) {
    EXPECT_EQ(Raised([&] {
                  Analyse(l1test::Flat(2, 2, {0, 0, 0}), GetParam(), "", "");
              }),
              "unknown colorspace name");
    EXPECT_EQ(Raised([&] {
                  Analyse(l1test::Flat(2, 2, {0, 0, 0}), GetParam(), "bt709", "srgb");
              }),
              "unknown EOTF");
}

INSTANTIATE_TEST_SUITE_P(Versions, L1ColourVersion, testing::Values(2, 3));

TEST(L1Analyzer, RefusesOtherVersionsAndOddFramesFrom1080Lines) {
    for (const int version : {1, 5, 0}) {
        EXPECT_EQ(Raised([&] { DolbyVisionL1Analyzer(version, "", ""); }),
                  "wrong Analyse algo version");
    }
    // One size is odd in height, the other in width. Below 1080 lines odd sizes are accepted, as
    // the 256 x 3 ramp shows.
    for (const auto& [w, h] : {std::pair{1920, 1081}, std::pair{1921, 1080}}) {
        EXPECT_EQ(Raised([&] {
                      Analyse(l1test::Flat(w, h, {0, 0, 0}), 4);
                  }),
                  "TIFF needs to have even dimensions");
    }
    PlanarImage image(2, 2);
    EXPECT_EQ(Raised([&] { image.Plane(3); }), "plane out of range");
    EXPECT_EQ(Raised([&] { image.Plane(0).Get(2, 0); }), "pixel out of range");
    EXPECT_EQ(Raised([&] { image.Plane(0).Set(0, -1, 0); }), "pixel out of range");
}

TEST(L1FrameConversion, FollowsTheRowStrideAndRefusesFramesItCannotRead) {
    // Rows with padding bytes after the pixels are read at the sample's stride.
    Frame padded{3, 2, 16, 24, [](int32_t x, int32_t y) { return Rgb{0.1 * x, 0.2 * y, 0}; }};
    SampleRef s(padded.Sample());
    PlanarImage image;
    ConvertSampleToPlanarImage(*s.s, image, padded.Format());
    EXPECT_EQ(image.Plane(0).Get(2, 1), Quantised16(0.2));  // R
    EXPECT_EQ(image.Plane(1).Get(2, 1), Quantised16(0.2));  // G
    EXPECT_EQ(image.Plane(2).Get(2, 1), 0.0);               // B

    // One edit to a valid format and the error it must cause. Frames that do not fit report the
    // buffer size, 96: three lines need at least 48 + 48 + 24 = 120 bytes, and an offset of 40
    // needs 40 + 48 + 24 = 112.
    struct Case {
        const char* name;
        std::function<void(NVS::UncompressedFormat&)> change;
        const char* raised;
    };
    const std::vector<Case> cases = {
        {"type 8", [](auto& f) { f.componentType = 8; },
         "CORE_UNABLE_TO_DO Determine component type 8"},
        {"0 x 0", [](auto& f) { f.width = f.height = 0; },
         "CORE_UNABLE_TO_DO Analyse a frame without pixels 0"},
        {"short rows", [](auto& f) { f.rowBytes = 8; },
         "CORE_UNABLE_TO_DO Read rows shorter than the frame 8"},
        {"more lines", [](auto& f) { f.height = 3; },
         "CORE_UNABLE_TO_DO Read a frame larger than its buffer 96"},
        {"offset", [](auto& f) { f.dataOffset = 40; },
         "CORE_UNABLE_TO_DO Read a frame larger than its buffer 96"},
    };
    for (const Case& c : cases) {
        NVS::UncompressedFormat f = padded.Format();
        c.change(f);
        EXPECT_EQ(Raised([&] { ConvertSampleToPlanarImage(*s.s, image, f); }), c.raised) << c.name;
        EXPECT_EQ(Raised([&] { ConvertSampleToDownsampledImage(*s.s, f); }), c.raised) << c.name;
        EXPECT_EQ(Raised([&] { DolbyVisionL1Analyzer(4, "", "").AnalyzeSample(*s.s, f); }),
                  c.raised)
            << c.name;
    }
}

TEST(L1TemporalFilter, FollowsItsFormulaOverASceneCut) {
    // Three dark frames, a cut to bright frames, and back.
    std::vector<Frame> scenes;
    // A level v gives min v / 2, mid 0.875 v and max v, so the cut from 0.1 to 0.9 moves the
    // maximum by 0.8 and the minimum by 0.4.
    for (const double v : {0.1, 0.1, 0.1, 0.9, 0.9, 0.9, 0.2}) {
        scenes.push_back(Frame{4, 2, 16, 0, [v](int32_t x, int32_t) {
                                   return x == 0 ? Rgb{v / 2, v / 2, v / 2} : Rgb{v, v, v};
                               }});
    }
    // The weights scale by 24 / fps: 1 at 24, 0.5 at 48 and just above 1 at 23.976.
    for (const double fps : {24.0, 48.0, 23.976}) {
        DolbyVisionL1Analyzer analyzer(4, "", "");
        analyzer.SetFrameRate(fps);
        L1Values previous;
        for (size_t i = 0; i < scenes.size(); ++i) {
            SampleRef s(scenes[i].Sample());
            PlanarImage image;
            ConvertSampleToPlanarImage(*s.s, image, scenes[i].Format());
            L1Values own, got;
            analyzer.AnalyzeFrame(image, own.min, own.mid, own.max);
            if (i == 0) {
                previous = own;
                continue;
            }
            analyzer.AnalyzeFrameFiltered(image, got.min, got.mid, got.max, previous.min,
                                          previous.mid, previous.max);
            const L1Values expected = l1test::Filtered(own, previous, fps);
            ExpectValues(got, expected.min, expected.mid, expected.max, 1e-15);
            // The three values move by different weights, which could carry them past one another;
            // their order must hold all the same.
            EXPECT_LE(got.min, got.mid);
            EXPECT_LE(got.mid, got.max);
            // The filtered values are carried on, not the frame's own, so a result depends on the
            // whole chain before it.
            previous = got;
        }
    }
}

TEST(L1TemporalFilter, ARisingMaximumMovesByItsLogisticWeight) {
    DolbyVisionL1Analyzer analyzer(4, "", "");
    analyzer.SetFrameRate(24);
    // The frame's own values come first, the previous ones second. The maximum rises by 0.6, which
    // is 0.475 past the midpoint of 0.125, so its weight is about 0.978 and the result about
    // 0.887.
    const L1Values got = analyzer.Filter({0.1, 0.2, 0.9}, {0.1, 0.2, 0.3});
    EXPECT_EQ(got.min, 0.1);
    EXPECT_EQ(got.mid, 0.2);
    EXPECT_NEAR(got.max, 0.3 + 0.6 / (1 + std::exp(-8 * 0.475)), 1e-15);
}

}  // namespace

/*
 * Checks the PQ conversions, source EOTFs, input matrices, trims, tone curve, multiscale step and
 * LUT choice of ContentMapping29 against published figures, closed formulas and the l1test
 * helpers. Each test builds its own mapping, so no state passes from one to the next. Refusals run
 * through Raised, which turns an exception into its text, and several tests then confirm that the
 * refused call left the object as it was. The tone curve tests set diagonals, display ranges and
 * source anchors first, because ComputeMappingParameters needs them before ToneCurve can be used.
 */
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ImportExport/DolbyVisionExport/ContentMapping.h"
#include "L1Frames.h"

namespace {

using l1test::Pq;
using l1test::PqEotf;

// Runs the body and gives the text of the std::exception it threw, or "" if it returned normally.
// A comparison with a message therefore also fails when nothing was thrown.
std::string Raised(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(Pq, MeetsTheStandardAtItsKnownPoints) {
    EXPECT_NEAR(NitsToPq(10000), 1.0, 1e-12);
    EXPECT_NEAR(NitsToPq(100), 0.508078, 1e-6);
    EXPECT_NEAR(NitsToPq(1000), 0.751827, 1e-6);
    EXPECT_NEAR(NitsToPq(0.005), 0.0150764, 1e-7);
    EXPECT_EQ(PqToNits(0), 0.0);
    EXPECT_NEAR(PqToNits(1), 10000, 1e-7);
    EXPECT_NEAR(PqToNits(0.508078), 100, 1e-3);
    // Above the clamp value every code gives the bound's luminance.
    EXPECT_EQ(PqToNits(2.5), PqToNits(pq::kCodeLimit));
    EXPECT_EQ(PqToNits(1e9), PqToNits(pq::kCodeLimit));
    EXPECT_TRUE(std::isfinite(PqToNits(pq::kCodeLimit)));
    // Both directions are compared with the separate formulas of l1test. The way back has a
    // relative tolerance because luminance spans several decades: 4e-6 at 4000 cd/m^2, 1e-11 at
    // 0.01.
    for (const double nits : {0.01, 1.0, 48.0, 203.0, 600.0, 4000.0}) {
        EXPECT_NEAR(NitsToPq(nits), Pq(nits), 1e-12) << nits;
        EXPECT_NEAR(PqToNits(Pq(nits)), nits, nits * 1e-9) << nits;
    }
}

struct Eotf {
    const char* name;
    double code;
    double nits;
};

class SourceEotf : public testing::TestWithParam<Eotf> {};

TEST_P(SourceEotf, LinearisesToTheStandardsValue) {
    ContentMapping29 cm;
    cm.SetSourceEOTF(GetParam().name);
    // The relative part scales with the expected luminance and the absolute part keeps some slack
    // near black: 10000 allows about 0.01, while 0.005 allows 6e-9.
    EXPECT_NEAR(cm.Linearize(GetParam().code), GetParam().nits, GetParam().nits * 1e-6 + 1e-9);
}

// BT.1886 with Lw = 100 and Lb = 0.005 cd/m^2: L = a (max(V + b, 0))^2.4 with
// a = (Lw^(1/2.4) - Lb^(1/2.4))^2.4 and b = Lb^(1/2.4) / (Lw^(1/2.4) - Lb^(1/2.4)).
double Bt1886(double v) {
    // The limits go through PQ and back, so they are 100 and 0.005 up to rounding. V = 0 then
    // gives Lb and V = 1 gives Lw, which is what the two end rows of gamma_bt1886 below expect.
    // The max in the return keeps pow from a negative base, which would yield NaN.
    const double lw = PqEotf(Pq(100)), lb = PqEotf(Pq(0.005));
    const double d = std::pow(lw, 1 / 2.4) - std::pow(lb, 1 / 2.4);
    return std::pow(d, 2.4) * std::pow(std::max(v + std::pow(lb, 1 / 2.4) / d, 0.0), 2.4);
}

// The plain gammas scale between black and peak: gamma_22 at 0.5 is 0.005 + 99.995 * 0.5^2.2,
// about 21.77 cd/m^2. Code 0 gives the black level 0.005, not 0, and "linear" returns its input
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    KnownPoints, SourceEotf,
    testing::Values(Eotf{"pq", Pq(1000), 1000}, Eotf{"pq", 1.0, 10000}, Eotf{"linear", 42.5, 42.5},
                    Eotf{"gamma_bt1886", 0.0, 0.005}, Eotf{"gamma_bt1886", 1.0, 100},
                    Eotf{"gamma_bt1886", 0.5, Bt1886(0.5)},
                    Eotf{"gamma_22", 0.5, 0.005 + (100 - 0.005) * std::pow(0.5, 2.2)},
                    Eotf{"gamma_24", 1.0, 100}, Eotf{"gamma_dci", 0.0, 0.005}));

TEST(ContentMapping, RefusesNamesThatAreNotExactlyKnown) {
    ContentMapping29 cm;
    MasteringDisplay display;
    // Wrong case, a trailing space, a bare prefix and the empty name must all fail, so the match
    // is on the whole string.
    for (const char* name : {"BT709", "bt709 ", "p3", ""}) {
        EXPECT_EQ(Raised([&] { cm.SetSourceColorSpace(name, &display); }),
                  "unknown colorspace name")
            << name;
    }
    EXPECT_EQ(cm.InputMatrix(), IdentityMatrix3x3());  // unchanged by the refusals
    EXPECT_EQ(Raised([&] { cm.SetSourceEOTF("PQ"); }), "unknown EOTF");
    // A missing EOTF is reported by the value -1 and not by an exception; the refused "PQ" above
    // must not have selected one.
    EXPECT_EQ(cm.Linearize(0.5), -1.0);  // no EOTF chosen
}

// The row sums of the input matrix are the LMS of RGB (1, 1, 1).
std::array<double, 3> WhiteLms(const Matrix3x3& m) {
    // The first index is the RGB channel and the second the LMS one (row vector times matrix), so
    // each sum runs over the first index.
    return {m[0][0] + m[1][0] + m[2][0], m[0][1] + m[1][1] + m[2][1], m[0][2] + m[1][2] + m[2][2]};
}

TEST(ContentMapping, MapsD65WhiteToEqualLmsAndDciWhiteElsewhere) {
    for (const char* name : {"p3d65", "bt2020", "bt709"}) {
        ContentMapping29 cm;
        MasteringDisplay display;
        cm.SetSourceColorSpace(name, &display);
        for (const double v : WhiteLms(cm.InputMatrix())) EXPECT_NEAR(v, 1.0, 1e-6) << name;
        double l, m, s;
        // 10000 cd/m^2 is PQ code 1, so a white that maps to equal LMS must come out as 1 in all
        // three.
        cm.RgbToPqLms(10000, 10000, 10000, l, m, s, true);
        EXPECT_NEAR(l, 1.0, 1e-6);
        EXPECT_NEAR(m, 1.0, 1e-6);
        EXPECT_NEAR(s, 1.0, 1e-6);
    }
    ContentMapping29 dci;
    MasteringDisplay display;
    dci.SetSourceColorSpace("dci", &display);
    EXPECT_EQ(display.whiteX, 0.314);
    // The DCI white is not adapted to D65, so its L and S stay visibly apart.
    const std::array<double, 3> lms = WhiteLms(dci.InputMatrix());
    EXPECT_GT(std::fabs(lms[0] - lms[2]), 0.01);
}

TEST(ContentMapping, Bt709PrimariesGiveThePublishedRgbToXyzMatrix) {
    // Only the primaries are set. The white keeps the default of MasteringDisplay, and the last
    // two checks rely on that being x = 0.3127, y = 0.329.
    MasteringDisplay d;
    d.redX = 0.64, d.redY = 0.33, d.greenX = 0.3, d.greenY = 0.6, d.blueX = 0.15, d.blueY = 0.06;
    Matrix3x3 m;
    RgbToXyzMatrix(m, d);
    // IEC 61966-2-1, for column vectors: X = 0.4124564 R + 0.3575761 G + 0.1804375 B, ...
    // (its white is D65 at four decimals, so Z differs in the fourth).
    const double published[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                    {0.2126729, 0.7151522, 0.0721750},
                                    {0.0193339, 0.1191920, 0.9503041}};
    // The computed matrix is the transpose of the published one: m[1][0], the X of green, is
    // compared with published[0][1] = 0.3575761.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[j][i], published[i][j], 3e-4) << i << j;
    // White at Y = 1 with the chromaticity of D65.
    const double x = m[0][0] + m[1][0] + m[2][0], y = m[0][1] + m[1][1] + m[2][1],
                 z = m[0][2] + m[1][2] + m[2][2];
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_NEAR(x / (x + y + z), 0.3127, 1e-9);
    EXPECT_NEAR(y / (x + y + z), 0.329, 1e-9);
}

TEST(ContentMapping, InvertsOnlyMatricesOfAUsableDeterminant) {
    // The determinant is 2 * 4 * 1 = 8. The single 1 off the diagonal makes the matrix asymmetric,
    // so an inverse returned transposed would not multiply back to the identity.
    Matrix3x3 m = {{{2, 0, 0}, {0, 4, 0}, {1, 0, 1}}};
    InvertMatrix3x3(m);
    Matrix3x3 product;
    MultiplyMatrix3x3(m, product, {{{2, 0, 0}, {0, 4, 0}, {1, 0, 1}}});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1 : 0, 1e-12);
    // The second matrix swaps two rows and has determinant -1: it has an inverse, but a negative
    // determinant is refused just like zero and NaN.
    for (Matrix3x3 bad : {Matrix3x3{{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}},       // singular
                          Matrix3x3{{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},       // negative
                          Matrix3x3{{{NAN, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}) {  // NaN
        const Matrix3x3 before = bad;
        EXPECT_EQ(Raised([&] { InvertMatrix3x3(bad); }), "cannot invert matrix");
        // Bytes are compared because NaN is unequal to itself, so an element comparison would call
        // the untouched third matrix changed.
        EXPECT_EQ(std::memcmp(&bad, &before, sizeof bad), 0);
    }
}

TEST(ContentMapping, ApplyToImageGivesPqLmsOrIptPerPixel) {
    ContentMapping29 cm;
    MasteringDisplay display;
    cm.SetSourceColorSpace("bt2020", &display);
    cm.SetSourceEOTF("pq");
    PlanarImage in(2, 1);
    for (int p = 0; p < 3; ++p) in.Plane(p).Set(0, 0, Pq(400));
    in.Plane(0).Set(1, 0, 0.7);
    // The outputs start as copies of the input to get its size; ApplyToImage does not enlarge
    // them, as the 1x1 output at the end shows by being refused.
    PlanarImage lms = in, ipt = in;
    cm.ApplyToImage(in, lms, true);
    cm.ApplyToImage(in, ipt, false);
    // Grey stays grey: L' = M' = S' = its code, I = L', P = T = 0.
    for (int p = 0; p < 3; ++p) EXPECT_NEAR(lms.Plane(p).Get(0, 0), Pq(400), 1e-6);
    EXPECT_NEAR(ipt.Plane(0).Get(0, 0), Pq(400), 1e-6);
    EXPECT_NEAR(ipt.Plane(1).Get(0, 0), 0.0, 1e-6);
    EXPECT_NEAR(ipt.Plane(2).Get(0, 0), 0.0, 1e-6);
    PlanarImage small(1, 1);
    EXPECT_EQ(Raised([&] { cm.ApplyToImage(in, small, true); }), "pixel out of range");
}

TEST(ContentMappingTrims, CheckEveryRangeInOrderBeforeChangingAnything) {
    ContentMapping29 cm;
    // Non-zero trims come first, so that a refused call which had already written some of its
    // values would show up against this state.
    cm.SetTrims(0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
    const auto before = cm.UserTrims();
    // Lift and the second value are both out of range; the message names Lift because the
    // arguments are checked in order.
    EXPECT_EQ(Raised([&] { cm.SetTrims(1.5, 2, 0, 0, 0, 0); }), "expected -1 <= Lift <= 1");
    EXPECT_EQ(Raised([&] { cm.SetTrims(0, 0, 0, 0, 0, -1.01); }), "expected -1 <= MultiScale <= 1");
    EXPECT_EQ(Raised([&] { cm.SetTrims(0, 0, NAN, 0, 0, 0); }), "expected -1 <= Gamma <= 1");
    EXPECT_EQ(cm.UserTrims(), before);
    cm.SetTrims(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(cm.UserTrims(), (std::array<double, 5>{0, 0, 0, 0, 0}));
    // With L = G = Y = 1 the offset is 0.5 * 1.5 = 0.75, slope - 1 is 0.5 * 1.5 - 1 = -0.25 and
    // power - 1 is 1/1.5 - 1 = -1/3. The fourth and fifth arguments are simply halved. The sixth,
    // MultiScale, is not part of UserTrims.
    cm.SetTrims(1, 1, 1, -1, 1, 0);
    // offset = L/2 (G/2 + 1), slope - 1 = (1 - L/2)(G/2 + 1) - 1, power - 1 = 1/(Y/2 + 1) - 1.
    EXPECT_DOUBLE_EQ(cm.UserTrims()[1], 0.75);
    EXPECT_DOUBLE_EQ(cm.UserTrims()[0], -0.25);
    EXPECT_DOUBLE_EQ(cm.UserTrims()[2], 1 / 1.5 - 1);
    EXPECT_DOUBLE_EQ(cm.UserTrims()[3], -0.5);
    EXPECT_DOUBLE_EQ(cm.UserTrims()[4], 0.5);
}

// A mapping from a 4000 cd/m^2 master to a 1000 cd/m^2 target.
ContentMapping29 HdrToHdr1000() {
    ContentMapping29 cm;
    cm.SetScreenDiagonals(55, 55);
    cm.SetSourceDisplayRange(Pq(0.005), Pq(4000));
    cm.SetTargetDisplayRange(Pq(0.005), Pq(1000));
    cm.SetSourceMinMidMax(Pq(0.01), Pq(50), Pq(3000));
    return cm;
}

TEST(ContentMappingToneCurve, PassesThroughItsThreeAnchorsAndIsMonotonic) {
    ContentMapping29 cm = HdrToHdr1000();
    cm.SetTrims(0, 0, 0, 0, 0, 0);
    cm.ComputeMappingParameters();
    const auto s = cm.SourceMinMidMax();
    const auto t = cm.TargetMinMidMax();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(cm.ToneCurve(s[i]), t[i], 1e-9) << i;
    EXPECT_LE(t[2], Pq(1000) + 1e-12);
    double last = -1;
    // The step 1/64 is exact in binary, so x lands on 1.0 and the end of the range is tested too.
    for (double x = 0; x <= 1.0; x += 1.0 / 64) {
        const double y = cm.ToneCurve(x);
        EXPECT_GE(y, last);
        last = y;
    }
    // Trims holds the slope and power themselves, whereas UserTrims holds them minus 1, so zero
    // trims appear here as 1.
    EXPECT_EQ(cm.Trims()[0], 1.0);  // slope
    EXPECT_EQ(cm.Trims()[2], 1.0);  // power
}

TEST(ContentMappingToneCurve, RefusesInputsThatWouldMakeItNaN) {
    ContentMapping29 defaults;
    EXPECT_EQ(Raised([&] { defaults.ComputeMappingParameters(); }), "Illegal screen size");
    ContentMapping29 small = HdrToHdr1000();
    // One screen that is too small is enough for a refusal, even with the other at 55.
    small.SetScreenDiagonals(31.9, 55);
    EXPECT_EQ(Raised([&] { small.ComputeMappingParameters(); }), "Illegal screen size");
    // The source display range is set by nothing else: unset, it would divide 0 by 0.
    ContentMapping29 unset;
    unset.SetScreenDiagonals(55, 55);
    EXPECT_EQ(Raised([&] { unset.ComputeMappingParameters(); }), "source display range not set");
    // A target of almost no light makes the curve's exponent so large that
    // every anchor's power is 0: the equations then have no solution.
    ContentMapping29 flat = HdrToHdr1000();
    flat.SetTargetDisplayRange(0, 1e-300);
    EXPECT_EQ(Raised([&] { flat.ComputeMappingParameters(); }), "cannot solve the tone curve");
    // This object never had a successful computation, so unchanged means that the parameters are
    // still zero.
    for (const double v : flat.MappingParameters()) EXPECT_EQ(v, 0.0);  // unchanged
}

TEST(ContentMappingMultiscale, ATrimOfMinusOneLeavesTheMappedIntensity) {
    ContentMapping29 cm = HdrToHdr1000();
    cm.SetTrims(0, 0, 0, 0, 0, -1);
    ImagePlane source(8, 4), mapped(8, 4);
    for (int x = 0; x < 8; ++x) source.Set(x, 1, 0.1 * x), mapped.Set(x, 1, 0.05 * x);
    const ImagePlane before = mapped;
    cm.applyMultiscale(source, mapped);
    // The comparison is exact: at MultiScale -1 the mapped plane must come back with identical
    // pixels, although source and mapped differ.
    EXPECT_EQ(mapped.Pixels(), before.Pixels());
}

TEST(ContentMappingMultiscale, ConvolutionClampsAtTheEdges) {
    ImagePlane p(3, 2);
    p.Set(0, 0, 1);
    // The kernel is not normalised: its weights sum to 3 and the expected values below are plain
    // sums.
    const double kx[3] = {1, 1, 1}, ky[1] = {1};
    const ImagePlane out = ConvolveSeparable(p, kx, 3, ky, 1);
    EXPECT_EQ(out.Get(0, 0), 2.0);  // (0,0) counted for x = -1 and x = 0
    EXPECT_EQ(out.Get(1, 0), 1.0);
    EXPECT_EQ(out.Get(2, 0), 0.0);
}

TEST(ContentMappingGamutLut, ChoosesTheFileByTargetAndReadsItOnlyFromTheLutFolder) {
    ContentMapping29 cm;
    // The target is checked before the folder: a fresh object fails on its colour space although
    // it has no folder either.
    EXPECT_EQ(Raised([&] { cm.LoadGamutMappingLut(); }), "unsupported target colorspace");
    cm.SetTargetDisplayRange(Pq(0.005), Pq(1000));
    cm.SetTargetColorSpace("p3d65");
    cm.SetTargetEOTF(kEotfPq);
    // The name is built from the target's peak (1000), colour space and EOTF, so all three must be
    // set before it is asked for.
    EXPECT_EQ(cm.GamutMappingLutName(), "GMLUT_1000_p3d65_pq_computer_V66_RGB.bcms");
    EXPECT_EQ(Raised([&] { cm.LoadGamutMappingLut(); }), "no LUT folder set");
    cm.SetLutFolder("/nonexistent-lut-folder");
    EXPECT_EQ(Raised([&] { cm.LoadGamutMappingLut(); }),
              "unable to open LUT file: /nonexistent-lut-folder/"
              "GMLUT_1000_p3d65_pq_computer_V66_RGB.bcms");
}

TEST(ContentMappingDump, PrintsEveryGroupUnderItsLabel) {
    ContentMapping29 cm;
    std::ostringstream out;
    cm.Dump(out);
    const std::string text = out.str();
    for (const char* line : {"Source: 0 0\n", "Extra: 4 0 1\n", "Diag: -1 -1\n", "TMid:  0 0\n",
                             "Main algo: 2\n", "Vector Weight: 6 6\n", "Source EOTF: invalid\n",
                             "Input Matrix:\n1 0 0\n0 1 0\n0 0 1\n", "Opponent Matrix:\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    int a = 0, b = 0;
    cm.GetKind(a, b);
    // Packs both outputs into one number: 21 stands for a = 2 and b = 1.
    EXPECT_EQ(a * 10 + b, 21);
}

}  // namespace

// The display-mapping stage of the content mapping: trims, the tone curve and
// its parameters, detail restoration, gamut mapping through the 3D LUT, and
// the parameter dump.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "ImportExport/DolbyVisionExport/ContentMapping.h"

namespace {

void CheckTrim(double value, const char* message) {
    // A NaN is outside the range too.
    if (!(value >= -1.0 && value <= 1.0)) throw std::runtime_error(message);
}

template <size_t N>
void DumpLine(std::ostream& out, const char* label, const std::array<double, N>& values) {
    out << label;
    for (size_t i = 0; i < N; ++i) out << (i ? " " : "") << values[i];
    out << "\n";
}

void DumpMatrix(std::ostream& out, const char* label, const Matrix3x3& m) {
    out << label;
    for (const auto& row : m) out << row[0] << " " << row[1] << " " << row[2] << "\n";
}

// PQ code of 100 cd/m^2 rounded to six digits, hence the tolerance where applyMultiscale compares
// against it.
constexpr double kSdrPeak = 0.508078;

// v limited to [lo, hi]; lo when the bounds cross (std::clamp must not see that).
double Bound(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// Slope and power are stored as differences from 1, so all-zero trims are neutral. Slope plus
// offset is always gain / 2 + 1: lift 0.5 with gain 0 gives offset 0.25 and slope 0.75, raising
// black to 0.25 while 1.0 stays at 1.0. The multiscale trim takes effect at once; the others wait
// until ComputeMappingParameters copies them into m_trims.
void ContentMapping::SetTrims(double lift, double gain, double gamma, double chromaWeight,
                              double saturationGain, double multiScale) {
    CheckTrim(lift, "expected -1 <= Lift <= 1");
    CheckTrim(gain, "expected -1 <= Gain <= 1");
    CheckTrim(gamma, "expected -1 <= Gamma <= 1");
    CheckTrim(chromaWeight, "expected -1 <= ChromaWeight <= 1");
    CheckTrim(saturationGain, "expected -1 <= SaturationGain <= 1");
    CheckTrim(multiScale, "expected -1 <= MultiScale <= 1");
    m_extra[1] = multiScale;
    m_user[1] = lift / 2 * (gain / 2 + 1);
    m_user[0] = (1 - lift / 2) * (gain / 2 + 1) - 1;
    m_user[2] = 1 / (gamma / 2 + 1) - 1;
    m_user[3] = std::clamp(chromaWeight / 2, -0.5, 0.5);
    m_user[4] = std::clamp(saturationGain / 2, -0.5, 0.5);
}

// Adjusts the source anchors (min, mid, max), shifts them into the target range and solves the
// rational curve through the three pairs, which ToneCurve then evaluates. m_mainAlgorithm selects
// the variant; ContentMapping29 sets 2 and so takes the branches below 3.
void ContentMapping::ComputeMappingParameters() {
    // Everything is checked and computed first and stored at the end, so a
    // refusal changes nothing.
    if (m_diagonals[0] < 32 || m_diagonals[1] < 32) throw std::runtime_error("Illegal screen size");
    const double sdMin = m_sourceDisplay[0];
    const double sdMax = m_sourceDisplay[1];
    const double tdMin = m_targetDisplay[0];
    const double tdMax = m_targetDisplay[1];
    double min = m_sourceMmm[0];
    double mid = m_sourceMmm[1];
    double max = m_sourceMmm[2];
    const bool needsSourceDisplay = min >= max || m_mainAlgorithm < 3;
    // An unset source display range (0, 0) would make the curve NaN.
    if (needsSourceDisplay && !(sdMax > sdMin && sdMin >= 0)) {
        throw std::runtime_error("source display range not set");
    }
    if (!(tdMax > tdMin && tdMin >= 0)) throw std::runtime_error("target display range not set");
    if (min >= max) {
        min = sdMin;
        max = sdMax;
        mid = (sdMin + sdMax) / 2;
    }
    if (m_mainAlgorithm < 3) {
        // Keeps mid between the quarter points of the range and within 0.1 to 0.9, then min and
        // max at least 0.01 away from it. For 0, 0.05, 0.1 the bounds cross (0.1 and 0.075), Bound
        // picks the lower one, mid becomes 0.1 and max 0.11.
        mid = Bound(mid, std::max(0.25 * max + 0.75 * min, 0.1),
                    std::min(0.75 * max + 0.25 * min, 0.9));
        min = std::max(std::min(min, mid - 0.01), 0.0);
        max = std::min(std::max(max, mid + 0.01), 1.0);
    }
    std::array<double, 5> trims = m_trims;
    // From algorithm 4 on, slope, offset and power keep what m_trims already holds.
    if (m_mainAlgorithm < 4) {
        trims[0] = m_user[0] + 1;
        trims[1] = m_user[1];
        trims[2] = m_user[2] + 1;
    }
    // The last two slots are swapped between the arrays: m_user holds chroma weight before
    // saturation gain, m_trims the reverse.
    trims[3] = m_user[4] + 1;
    trims[4] = m_user[3] * (m_mainAlgorithm == 3 ? 10.0 / 6.0 : 1.0);

    // The minimum of 32 keeps both logarithms at 5 or more, so the quotient is defined. Equal
    // diagonals give 1; 32 and 1024 give sqrt(10 / 5), about 1.41.
    const double r = std::sqrt(std::log2(m_diagonals[1]) / std::log2(m_diagonals[0]));
    double adaptation = 1.0;
    double shift = 0.0;
    double a = 1.0;
    if (m_mainAlgorithm < 3) {
        // A target at least as bright as the source gives e = 1, so no shift and a = 1. With
        // source 0 to 0.8, target 0 to 0.512, mid 0.4 and r = 1, e is 0.8, the shift 0.2 * 0.4 * 2
        // * 0.4 / 0.8 = 0.08 and a about 1.12.
        const double e = std::min(std::sqrt((tdMin + tdMax) / (sdMin + sdMax)), 1.0);
        adaptation = e;
        shift = (1 - e) * mid * 2 * (mid - sdMin) / (sdMax - sdMin) * r;
        a = std::sqrt(1 / e);
    } else {
        min = std::min(min, NitsToPq(1.0));
        max = std::max(max, NitsToPq(100.0));
        const double sm = (sdMin + sdMax) / 2;
        const double tm = (tdMin + tdMax) / 2;
        const double c = (min + max) / 2;
        double d = sm - tm;
        if (tm > c) {
            d = 0;
        } else if (c <= sm && d > 0) {
            // u runs from 0 to 1 as the content's centre c moves from the target's centre to the
            // source's. The S-curve fades the shift in between; its halves meet at u = 0.5, where
            // both give 0.5.
            const double u = (c - tm) / d;
            d *= u < 0.5 ? 16 * std::pow(u, 5) : 16 * std::pow(u - 1, 5) + 1;
        }
        adaptation = d;
        a = d + 1;
        shift = ((mid - sm) * 3 + 1) * d / 2 * r;
        // These algorithms need no curve here: m_targetMmm and m_mapParams keep their previous
        // values.
        if (m_mainAlgorithm >= 4) {
            m_sourceMmm = {min, mid, max};
            m_trims = trims;
            m_extra[2] = adaptation;
            return;
        }
    }

    const double m = 1.0 / 3.0;
    const double n = 3 * a * r;
    const double tMin = std::max(min - shift, tdMin) + m_targetBias[0];
    const double tMax = std::min(max - shift, tdMax) + m_targetBias[2];
    // Limits the shifted mid to the target anchors, then carries the result back to the source mid
    // so that the pair still belongs together. With mid 0.4, shift 0.08, no bias and tMax 0.3, t
    // is 0.3 and mid becomes 0.38.
    const double t = std::max(tMin, std::min(tMax, mid - shift + m_targetBias[1]));
    mid = t + shift - m_targetBias[1];
    double tMid = mid - shift + m_targetBias[1];
    if (m_mainAlgorithm == 3) {
        mid = Bound(mid, min + 0.15 * (max - min), min + 0.85 * (max - min));
        tMid = Bound(mid - shift + m_targetBias[1], tMin + 0.15 * (tMax - tMin),
                     tMin + 0.85 * (tMax - tMin));
    }

    // c1 + c2 X_i - c3 X_i T_i = T_i, by Cramer's rule.
    const double x[3] = {std::pow(min, n), std::pow(mid, n), std::pow(max, n)};
    // The curve raises its quotient to the power m last, so the target anchors are raised to 1 / m
    // = 3. That leaves (c1 + c2 X) / (1 + c3 X) = T, which is linear in the three coefficients
    // once multiplied out.
    const double tt[3] = {std::pow(tMin, 1 / m), std::pow(tMid, 1 / m), std::pow(tMax, 1 / m)};
    const auto det3 = [](const double col0[3], const double col1[3], const double col2[3]) {
        return col0[0] * (col1[1] * col2[2] - col1[2] * col2[1]) -
               col1[0] * (col0[1] * col2[2] - col0[2] * col2[1]) +
               col2[0] * (col0[1] * col1[2] - col0[2] * col1[1]);
    };
    const double ones[3] = {1, 1, 1};
    const double cx[3] = {x[0], x[1], x[2]};
    const double cxt[3] = {-x[0] * tt[0], -x[1] * tt[1], -x[2] * tt[2]};
    const double det = det3(ones, cx, cxt);
    // Anchors that coincide leave the three equations dependent.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        throw std::runtime_error("cannot solve the tone curve");
    }
    const double c1 = det3(tt, cx, cxt) / det;
    const double c2 = det3(ones, tt, cxt) / det;
    const double c3 = det3(ones, cx, tt) / det;

    m_sourceMmm = {min, mid, max};
    m_targetMmm = {tMin, tMid, tMax};
    m_mapParams = {n, m, c1, c2, c3};
    m_trims = trims;
    m_extra[2] = adaptation;
}

std::ostream& ContentMapping::Dump(std::ostream& out) const {
    DumpLine(out, "Source: ", m_sourceDisplay);
    DumpLine(out, "Target: ", m_targetDisplay);
    DumpLine(out, "Source MMM: ", m_sourceMmm);
    DumpLine(out, "Target MMM: ", m_targetMmm);
    DumpLine(out, "Map Param: ", m_mapParams);
    DumpLine(out, "Target Bias: ", m_targetBias);
    DumpLine(out, "Slope: ", m_slope);
    DumpLine(out, "mITPPred: ", m_itpPred);
    DumpLine(out, "Extra: ", m_extra);
    DumpLine(out, "User: ", m_user);
    DumpLine(out, "Diag: ", m_diagonals);
    DumpLine(out, "Trims: ",
             std::array<double, 5>{m_trims[0], m_trims[1], m_trims[2], m_trims[4], m_trims[3]});
    DumpLine(out, "TMid:  ", m_toneMid);
    out << "Main algo: " << m_mainAlgorithm << "\n";
    DumpLine(out, "Vector Weight: ", m_vectorWeights);
    out << "Source EOTF: " << EotfName(m_sourceEotf) << "\n";
    out << "Target EOTF: " << EotfName(m_targetEotf) << "\n";
    DumpMatrix(out, "Input Matrix:\n", m_inputMatrix);
    DumpMatrix(out, "Output Matrix:\n", m_outputMatrix);
    DumpMatrix(out, "Opponent Matrix:\n", m_opponentMatrix);
    return out;
}

// Slope and offset act on the finished curve value and the power comes last; each max keeps a
// negative base away from std::pow. ComputeMappingParameters must have run: with all parameters
// and trims still zero, the final pow(0, 0) makes every input 1.
double ContentMapping29::ToneCurve(double x) const {
    const double n = m_mapParams[0];
    const double m = m_mapParams[1];
    const double xn = std::pow(std::clamp(x, 0.0, 1.0), n);
    double y = std::pow(
        std::max((m_mapParams[2] + m_mapParams[3] * xn) / (1 + m_mapParams[4] * xn), 0.0), m);
    y = std::pow(std::max(y * m_trims[0] + m_trims[1], 0.0), m_trims[2]);
    return std::clamp(y, 0.0, 1.0);
}

void ContentMapping29::ApplyToneCurve(const ImagePlane& input, ImagePlane& output) {
    if (output.Width() < input.Width() || output.Height() < input.Height()) {
        throw std::runtime_error("pixel out of range");
    }
    m_toneCurveRange = {m_targetMmm[0], m_targetMmm[2] - m_targetMmm[0], m_targetMmm[0],
                        m_targetMmm[2]};
    for (int32_t y = 0; y < input.Height(); ++y) {
        const double* in = input.Row(y);
        double* out = output.Row(y);
        for (int32_t x = 0; x < input.Width(); ++x) out[x] = ToneCurve(in[x]);
    }
}

ImagePlane ContentMapping29::ChromaWeightedIntensity(const PlanarImage& image) const {
    ImagePlane out(image.Width(), image.Height());
    const auto& i = image.Plane(0).Pixels();
    const auto& p = image.Plane(1).Pixels();
    const auto& t = image.Plane(2).Pixels();
    auto& o = out.Pixels();
    const double weight = m_trims[4];
    for (size_t k = 0; k < o.size(); ++k)
        o[k] = i[k] + weight * std::sqrt(p[k] * p[k] + t[k] * t[k]);
    return out;
}

ImagePlane ConvolveSeparable(const ImagePlane& plane, const double* kx, int nx, const double* ky,
                             int ny) {
    const int32_t w = plane.Width();
    const int32_t h = plane.Height();
    ImagePlane out(w, h);
    for (int32_t y = 0; y < h; ++y) {
        double* row = out.Row(y);
        for (int32_t x = 0; x < w; ++x) {
            double sum = 0;
            for (int j = 0; j < ny; ++j) {
                // Samples beyond the border repeat the edge pixel. For 5 taps at y = 0, j = 0 and
                // 1 ask for rows -2 and -1 and read row 0.
                const int32_t sy = std::clamp(y + j - ny / 2, 0, h - 1);
                const double* src = plane.Row(sy);
                for (int i = 0; i < nx; ++i) {
                    const int32_t sx = std::clamp(x + i - nx / 2, 0, w - 1);
                    sum += src[sx] * kx[i] * ky[j];
                }
            }
            row[x] = sum;
        }
    }
    return out;
}

// Must be called before applyMultiscale does its work. With the initial zero kernels and a trim of
// 0, both b1 and w are 0, and mapped would be overwritten with the source, undoing the tone curve.
void ContentMapping29::SetMultiscaleKernels(const std::array<double, 11>& wide1,
                                            const std::array<double, 11>& wide2,
                                            const std::array<double, 5>& narrow1,
                                            const std::array<double, 5>& narrow2) {
    m_wide1 = wide1;
    m_wide2 = wide2;
    m_narrow1 = narrow1;
    m_narrow2 = narrow2;
}

// Restores detail that the tone curve flattened. diff is what the curve took away and b1 its
// blurred part. Subtracting only b1 from the source keeps the fine detail (w = 0); subtracting all
// of diff gives mapped back (w = 1). At a trim of -1, w is 1 everywhere, so returning early leaves
// the same result.
void ContentMapping29::applyMultiscale(const ImagePlane& source, ImagePlane& mapped) const {
    const double trim = m_extra[1];
    if (trim <= -1) return;
    if (m_mainAlgorithm == 2 && m_targetEotf == kEotfBt1886 &&
        std::fabs(m_targetPeak - kSdrPeak) < 0.0001) {
        std::fputs("WARNING: skipping applyMultiscale in CM 2.9 for the SDR target!\n\n", stdout);
        return;
    }
    if (mapped.Width() != source.Width() || mapped.Height() != source.Height()) {
        throw std::runtime_error("pixel out of range");
    }
    ImagePlane diff(source.Width(), source.Height());
    for (size_t k = 0; k < diff.Pixels().size(); ++k) {
        diff.Pixels()[k] = source.Pixels()[k] - mapped.Pixels()[k];
    }
    const ImagePlane b1 = ConvolveSeparable(diff, m_wide1.data(), 11, m_narrow1.data(), 5);
    const ImagePlane b2 = ConvolveSeparable(diff, m_wide2.data(), 11, m_narrow1.data(), 5);
    const ImagePlane b3 = ConvolveSeparable(diff, m_wide1.data(), 11, m_narrow2.data(), 5);
    const double edgeGain = m_extra[0];
    for (size_t k = 0; k < diff.Pixels().size(); ++k) {
        // Strong edges in diff push w towards 1, back to the plain tone-mapped value. With edge
        // gain 4 and trim 0, blurred magnitudes adding up to 0.1 give w = 0.4; with trim 1 they
        // must exceed 0.25 before w leaves 0.
        const double w = std::clamp(
            (std::fabs(b2.Pixels()[k]) + std::fabs(b3.Pixels()[k])) * edgeGain - trim, 0.0, 1.0);
        mapped.Pixels()[k] =
            source.Pixels()[k] - b1.Pixels()[k] - w * (diff.Pixels()[k] - b1.Pixels()[k]);
    }
}

std::string ContentMapping29::GamutMappingLutName() const {
    struct Row {
        int32_t nits;
        const char* space;
        int32_t eotf;
        const char* file;
    };
    static constexpr Row kRows[] = {
        {100, "bt709", kEotfBt1886, "GMLUT_100_r709_1886_computer_V66_RGB.bcms"},
        {100, "bt2020", kEotfBt1886, "GMLUT_100_r2020_1886_computer_V66_RGB.bcms"},
        {600, "p3d65", kEotfPq, "GMLUT_600_p3d65_pq_computer_V66_RGB.bcms"},
        {600, "bt2020", kEotfPq, "GMLUT_600_r2020_pq_computer_V66_RGB.bcms"},
        {1000, "p3d65", kEotfPq, "GMLUT_1000_p3d65_pq_computer_V66_RGB.bcms"},
        {1000, "bt2020", kEotfPq, "GMLUT_1000_r2020_pq_computer_V66_RGB.bcms"},
        {2000, "p3d65", kEotfPq, "GMLUT_2000_p3d65_pq_computer_V66_RGB.bcms"},
        {2000, "bt2020", kEotfPq, "GMLUT_2000_r2020_pq_computer_V66_RGB.bcms"},
    };
    // The display maximum is a PQ code, and converting it back rarely gives a whole number, so it
    // is rounded before the exact comparison with the table.
    const auto nits = static_cast<int32_t>(std::lround(PqToNits(m_targetDisplay[1])));
    for (const Row& row : kRows) {
        if (row.nits == nits && m_targetColorSpace == row.space && m_targetEotf == row.eotf) {
            return row.file;
        }
    }
    throw std::runtime_error("unsupported target colorspace");
}

void ContentMapping29::LoadGamutMappingLut() {
    // The name is resolved first, so an unsupported target is reported even when no folder is set.
    const std::string name = GamutMappingLutName();
    if (m_lutFolder.empty()) throw std::runtime_error("no LUT folder set");
    ReadBinaryLut3D(m_lut, (std::filesystem::path(m_lutFolder) / name).string());
}

void ContentMapping29::ApplySaturationAndGamut(const PlanarImage& source, const ImagePlane& mapped,
                                               PlanarImage& output) const {
    const int32_t w = source.Width();
    const int32_t h = source.Height();
    if (mapped.Width() < w || mapped.Height() < h || output.Width() < w || output.Height() < h) {
        throw std::runtime_error("pixel out of range");
    }
    const float gain = float(m_trims[3]);
    const Lut3D::InputRange& axis1 = m_lut.InputRanges()[1];
    // The upper end of the LUT's second input axis bounds both P and T.
    const float limit = axis1.offset + axis1.scale;
    // A row's pixels go through the LUT together.
    std::vector<float> row(3 * size_t(w));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float iw = float(source.Plane(0).Get(x, y));
            float im = float(mapped.Get(x, y));
            float p = float(source.Plane(1).Get(x, y));
            float t = float(source.Plane(2).Get(x, y));
            // At zero intensity the ratio is 0/0 or unbounded: such a pixel
            // keeps its chroma.
            const float denominator = (im / 2 + 1) * iw;
            float ratio = denominator != 0.0f ? ((iw / 2 + 1) * im) / denominator : 1.0f;
            // The ratio compares im / (im / 2 + 1) with the same term of iw, so chroma follows the
            // intensity change: iw 0.6 and im 0.5 give 0.65 / 0.75, about 0.87. The gain is
            // applied after the clamp and may take the factor outside 0.5 to 2.
            ratio = std::clamp(ratio, 0.5f, 2.0f) * gain;
            p *= ratio;
            t *= ratio;
            const float peak = std::max(std::fabs(p), std::fabs(t));
            // Both components shrink by the same factor, which keeps their proportion and so the
            // hue: 0.8 and 0.4 with a limit of 0.5 become 0.5 and 0.25.
            if (peak > limit) {
                p *= limit / peak;
                t *= limit / peak;
            }
            float* const pixel = &row[3 * size_t(x)];
            pixel[0] = im;
            pixel[1] = p;
            pixel[2] = t;
        }
        m_lut.ApplyInterleaved(row.data(), size_t(w));
        for (int32_t x = 0; x < w; ++x) {
            const float* const pixel = &row[3 * size_t(x)];
            output.Plane(0).Set(x, y, pixel[0]);
            output.Plane(1).Set(x, y, pixel[1]);
            output.Plane(2).Set(x, y, pixel[2]);
        }
    }
}

// Needs ComputeMappingParameters to have run after the last change of trims, ranges or bias, and
// the target colour space, EOTF and LUT folder to be set. Loading the LUT first makes an
// unsupported target fail before output is touched. applyMultiscale edits im in place and compares
// it with iw, so it has to follow the tone curve.
void ContentMapping29::ToneMap(const PlanarImage& input, PlanarImage& output) {
    LoadGamutMappingLut();
    const ImagePlane iw = ChromaWeightedIntensity(input);
    ImagePlane im(iw.Width(), iw.Height());
    ApplyToneCurve(iw, im);
    applyMultiscale(iw, im);
    PlanarImage weighted(input.Width(), input.Height());
    weighted.Plane(0) = iw;
    weighted.Plane(1) = input.Plane(1);
    weighted.Plane(2) = input.Plane(2);
    ApplySaturationAndGamut(weighted, im, output);
}

// The colour set-up of the content mapping: primaries to LMS, the source
// EOTFs, and images of PQ-coded LMS or IPT values.

#include "ImportExport/DolbyVisionExport/ContentMapping.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The clamp keeps the divisor kC2 - kC3 * t above zero, and the max turns codes too small for kC1
// into 0 cd/m^2 instead of a NaN. Code 1.0 gives t = 1, then 0.1640625 / 0.1640625 = 1, so 10000
// cd/m^2.
double PqToNits(double code) {
    const double v = std::clamp(code, 0.0, pq::kCodeLimit);
    const double t = std::pow(v, 1.0 / pq::kM2);
    return std::pow(std::max((t - pq::kC1) / (pq::kC2 - pq::kC3 * t), 0.0), 1.0 / pq::kM1) *
           pq::kPeakNits;
}

// y = 1 gives 19.6875 / 19.6875 = 1. A negative y makes std::pow return NaN, which passes through
// the max, so y must be limited beforehand, as RgbToPqLms does.
double LinearToPq(double y) {
    const double p = std::pow(y, pq::kM1);
    return std::pow(std::max((pq::kC1 + pq::kC2 * p) / (1.0 + pq::kC3 * p), 0.0), pq::kM2);
}

Matrix3x3 IdentityMatrix3x3() { return {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}}; }

// Divides the adjugate by the determinant. The result is built in a separate matrix because
// entries of m are still read while the inverse is filled in.
void InvertMatrix3x3(Matrix3x3& m) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    // A NaN determinant fails the test too.
    if (!(det >= 1e-5)) throw std::runtime_error("cannot invert matrix");
    Matrix3x3 inv;
    inv[0][0] = c00 / det;
    inv[1][0] = c01 / det;
    inv[2][0] = c02 / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    m = inv;
}

// Summed in a local matrix, so out may be the same object as a or b.
void MultiplyMatrix3x3(const Matrix3x3& a, Matrix3x3& out, const Matrix3x3& b) {
    Matrix3x3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    out = r;
}

MasteringDisplay::MasteringDisplay()
    : minLuminance(NitsToPq(0.005)), maxLuminance(NitsToPq(4000.0)) {}

namespace {

// XYZ of a chromaticity at Y = 1; y must not be 0.
std::array<double, 3> XyzOf(double x, double y) { return {x / y, 1.0, (1.0 - x - y) / y}; }

}  // namespace

// The rows first hold each primary at Y = 1, then each is scaled so that the three add up to the
// white point. The factors solve scale x rows = white, hence the inverse. R = G = B = 1 therefore
// gives the white's XYZ, with Y = 1.
void RgbToXyzMatrix(Matrix3x3& out, const MasteringDisplay& d) {
    Matrix3x3 rows = {XyzOf(d.redX, d.redY), XyzOf(d.greenX, d.greenY), XyzOf(d.blueX, d.blueY)};
    Matrix3x3 inverse = rows;
    InvertMatrix3x3(inverse);
    const std::array<double, 3> white = XyzOf(d.whiteX, d.whiteY);
    std::array<double, 3> scale{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) scale[j] += white[i] * inverse[i][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rows[i][j] *= scale[i];
    out = rows;
}

const Matrix3x3& XyzToLmsMatrix() {
    static const Matrix3x3 m = {{{0.400238220153002, -0.226298103801373, 0.0},
                                 {0.707593156246992, 1.16531559130823, 0.0},
                                 {-0.080805581487871, 0.0457007745416723, 0.918224951158247}}};
    return m;
}

const Matrix3x3& LmsToIptMatrix() {
    static const Matrix3x3 m = {
        {{0.4, 4.455, 0.8056}, {0.4, -4.851, 0.3572}, {0.2, 0.396, -1.1628}}};
    return m;
}

namespace {

struct EotfEntry {
    const char* name;
    int32_t code;
};
constexpr EotfEntry kEotfs[] = {
    {"pq", kEotfPq},         {"linear", kEotfLinear},    {"gamma_bt1886", kEotfBt1886},
    {"gamma_dci", kEotfDci}, {"gamma_22", kEotfGamma22}, {"gamma_24", kEotfGamma24}};

struct Primaries {
    const char* name;
    double rx, ry, gx, gy, bx, by, wx, wy;
};
constexpr Primaries kPrimaries[] = {
    {"p3d65", 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329},
    {"bt2020", 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, 0.3127, 0.329},
    {"bt709", 0.64, 0.33, 0.3, 0.6, 0.15, 0.06, 0.3127, 0.329},
    {"dci", 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.314, 0.351},
};

}  // namespace

const char* EotfName(int32_t code) {
    for (const EotfEntry& e : kEotfs) {
        if (e.code == code) return e.name;
    }
    return "invalid";
}

ContentMapping::ContentMapping()
    : m_targetDisplay{NitsToPq(0.005), NitsToPq(100.0)},
      m_targetPeak(NitsToPq(100.0)),
      m_inputMatrix(IdentityMatrix3x3()),
      m_outputMatrix(IdentityMatrix3x3()),
      m_opponentMatrix(IdentityMatrix3x3()) {}

ContentMapping::~ContentMapping() = default;

void ContentMapping::SetSourceEOTF(const std::string& name) {
    for (const EotfEntry& e : kEotfs) {
        if (name == e.name) {
            m_sourceEotf = e.code;
            return;
        }
    }
    throw std::runtime_error("unknown EOTF");
}

// The gamma curves run from the target display's black level lb to m_targetPeak, both turned from
// PQ codes to cd/m^2. Linear input counts as cd/m^2 already and passes unchanged.
double ContentMapping::Linearize(double v) const {
    const double lb = PqToNits(m_targetDisplay[0]);
    const double lw = PqToNits(m_targetPeak);
    switch (m_sourceEotf) {
        case kEotfPq:
            return PqToNits(v);
        case kEotfLinear:
            return v;
        case kEotfBt1886: {
            // At v = 0 the two powers multiply to b0^2.4 = lb, and at v = 1 to a^2.4 = lw, so the
            // curve meets both luminances.
            const double a = std::pow(lw, 1.0 / 2.4);
            const double b0 = std::pow(lb, 1.0 / 2.4);
            return std::pow(std::max(b0 / (a - b0) + v, 0.0), 2.4) * std::pow(a - b0, 2.4);
        }
        case kEotfDci:
            return lb + (lw - lb) * std::pow(std::max(v, 0.0), 2.6);
        case kEotfGamma22:
            return lb + (lw - lb) * std::pow(std::max(v, 0.0), 2.2);
        case kEotfGamma24:
            return lb + (lw - lb) * std::pow(std::max(v, 0.0), 2.4);
        default:
            return -1.0;
    }
}

void ContentMapping::RgbToPqLms(double r, double g, double b, double& out0, double& out1,
                                double& out2, bool lmsOnly) const {
    const Matrix3x3& m = m_inputMatrix;
    double lms[3];
    for (int j = 0; j < 3; ++j) {
        const double v = r * m[0][j] + g * m[1][j] + b * m[2][j];
        // Negative RGB input or negative matrix entries can make the sum negative, which
        // LinearToPq would turn into NaN, so it is cut to 0.
        lms[j] = LinearToPq(std::max(v / pq::kPeakNits, 0.0));
    }
    if (lmsOnly) {
        out0 = lms[0];
        out1 = lms[1];
        out2 = lms[2];
        return;
    }
    const Matrix3x3& ipt = LmsToIptMatrix();
    double o[3];
    for (int j = 0; j < 3; ++j) o[j] = lms[0] * ipt[0][j] + lms[1] * ipt[1][j] + lms[2] * ipt[2][j];
    out0 = o[0];
    out1 = o[1];
    out2 = o[2];
}

// The values are PQ codes. ComputeMappingParameters overwrites them with its adjusted anchors, so
// they have to be set again before a computation that should start from the original ones.
void ContentMapping::SetSourceMinMidMax(double min, double mid, double max) {
    m_sourceMmm = {min, mid, max};
}
void ContentMapping::SetSourceDisplayRange(double min, double max) { m_sourceDisplay = {min, max}; }
void ContentMapping::SetTargetDisplayRange(double min, double max) { m_targetDisplay = {min, max}; }
// Both must be at least 32 by the time ComputeMappingParameters runs; the initial -1 is refused
// there.
void ContentMapping::SetScreenDiagonals(double first, double second) {
    m_diagonals = {first, second};
}
void ContentMapping::SetTargetBias(double bias0, double bias1, double bias2) {
    m_targetBias = {bias0, bias1, bias2};
}

ContentMapping29::ContentMapping29() { m_mainAlgorithm = 2; }

ContentMapping29::~ContentMapping29() = default;

void ContentMapping29::GetKind(int& a, int& b) const {
    a = 2;
    b = 1;
}

// The name is looked up before anything is written, so an unknown one leaves the record and the
// matrix as they were. The record's luminances are kept and only its chromaticities replaced; a
// null display works on a default record.
void ContentMapping29::SetSourceColorSpace(const std::string& name, MasteringDisplay* display) {
    const Primaries* found = nullptr;
    for (const Primaries& p : kPrimaries) {
        if (name == p.name) found = &p;
    }
    if (found == nullptr) throw std::runtime_error("unknown colorspace name");
    MasteringDisplay chosen = display != nullptr ? *display : MasteringDisplay();
    chosen.redX = found->rx;
    chosen.redY = found->ry;
    chosen.greenX = found->gx;
    chosen.greenY = found->gy;
    chosen.blueX = found->bx;
    chosen.blueY = found->by;
    chosen.whiteX = found->wx;
    chosen.whiteY = found->wy;
    Matrix3x3 rgbToXyz;
    RgbToXyzMatrix(rgbToXyz, chosen);
    // Row vectors meet the left factor first, so the product means RGB to XYZ, then XYZ to LMS.
    MultiplyMatrix3x3(rgbToXyz, m_inputMatrix, XyzToLmsMatrix());
    if (display != nullptr) *display = chosen;
}

void ContentMapping29::SetTargetColorSpace(std::string name) {
    m_targetColorSpace = std::move(name);
}

// The output may be larger than the input; its extra pixels stay untouched. A pixel's three values
// are read before any is written, so both arguments may be the same image.
void ContentMapping29::ApplyToImage(const PlanarImage& input, PlanarImage& output,
                                    bool lmsOnly) const {
    const int32_t w = input.Width();
    const int32_t h = input.Height();
    if (output.Width() < w || output.Height() < h) throw std::runtime_error("pixel out of range");
    for (int32_t y = 0; y < h; ++y) {
        const double* in0 = input.Plane(0).Row(y);
        const double* in1 = input.Plane(1).Row(y);
        const double* in2 = input.Plane(2).Row(y);
        double* out0 = output.Plane(0).Row(y);
        double* out1 = output.Plane(1).Row(y);
        double* out2 = output.Plane(2).Row(y);
        for (int32_t x = 0; x < w; ++x) {
            RgbToPqLms(Linearize(in0[x]), Linearize(in1[x]), Linearize(in2[x]), out0[x], out1[x],
                       out2[x], lmsOnly);
        }
    }
}

void ContentMapping29::CopyImage(const PlanarImage& input, PlanarImage& output) const {
    output = input;
}

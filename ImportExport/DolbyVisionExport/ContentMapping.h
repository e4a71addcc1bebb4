#pragma once

// Content mapping of Dolby Vision content: the colour set-up (source
// primaries to LMS, the source EOTF, PQ-coded LMS or IPT images) and the
// display-mapping stage (trims, tone curve, detail restoration and gamut
// mapping through a 3D LUT). ContentMapping29 is version "CM 2.9".
//
// Matrices are applied to row vectors: out_j = sum_i in_i * M[i][j].
// PQ values are SMPTE ST 2084 code values.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "ImportExport/DolbyVisionExport/Lut3D.h"
#include "ImportExport/DolbyVisionExport/PlanarImage.h"

using Matrix3x3 = std::array<std::array<double, 3>, 3>;

namespace pq {
// SMPTE ST 2084.
constexpr double kM1 = 0.1593017578125;
constexpr double kM2 = 78.84375;
constexpr double kC1 = 0.8359375;
constexpr double kC2 = 18.8515625;
constexpr double kC3 = 18.6875;
constexpr double kPeakNits = 10000.0;
// (c2 / c3)^m2 truncated to a multiple of 1/65536: the EOTF's denominator
// reaches 0 just above it.
constexpr double kCodeLimit = 1.9920501708984375;
}  // namespace pq

// ST 2084 EOTF: code value to cd/m^2 (the code clamped to 0 .. kCodeLimit).
double PqToNits(double code);
// ST 2084 inverse EOTF of a luminance normalised to 10000 cd/m^2 (y >= 0).
double LinearToPq(double y);
// The code value of a luminance in cd/m^2.
inline double NitsToPq(double nits) { return LinearToPq(nits / pq::kPeakNits); }

// Raises std::runtime_error "cannot invert matrix" when the determinant is
// below 1e-5 (negative ones included); the matrix is then unchanged.
void InvertMatrix3x3(Matrix3x3& m);
// out = a x b.
void MultiplyMatrix3x3(const Matrix3x3& a, Matrix3x3& out, const Matrix3x3& b);
Matrix3x3 IdentityMatrix3x3();

// Mastering display: luminances as PQ code values and the chromaticities.
struct MasteringDisplay {
    double minLuminance = 0;
    double maxLuminance = 0;
    double redX = 0.68, redY = 0.32;
    double greenX = 0.265, greenY = 0.69;
    double blueX = 0.15, blueY = 0.06;
    double whiteX = 0.3127, whiteY = 0.329;

    // 0.005 and 4000 cd/m^2, P3-D65.
    MasteringDisplay();
};

// (R, G, B) x M = (X, Y, Z) for the display's primaries, white at Y = 1.
void RgbToXyzMatrix(Matrix3x3& out, const MasteringDisplay& display);

// The Hunt-Pointer-Estevez XYZ-to-LMS matrix normalised to D65 and the
// L'M'S'-to-IPT matrix, both for row vectors.
const Matrix3x3& XyzToLmsMatrix();
const Matrix3x3& LmsToIptMatrix();

enum EotfCode : int32_t {
    kEotfNone = 0,
    kEotfPq = 1,
    kEotfLinear = 2,
    kEotfBt1886 = 3,
    kEotfDci = 4,
    kEotfGamma22 = 5,
    kEotfGamma24 = 6,
};
// "pq", "linear", ...; "invalid" for any other code.
const char* EotfName(int32_t code);

class ContentMapping {
public:
    ContentMapping();
    ContentMapping(const ContentMapping&) = default;
    ContentMapping& operator=(const ContentMapping&) = default;
    virtual ~ContentMapping();

    virtual void GetKind(int& a, int& b) const = 0;
    // Each argument in -1 .. 1, else std::runtime_error "expected -1 <= <name> <= 1"
    // for the first outside, and nothing changes.
    virtual void SetTrims(double lift, double gain, double gamma, double chromaWeight,
                          double saturationGain, double multiScale);
    // "p3d65", "bt2020", "bt709" or "dci" (exactly): writes the primaries into
    // the record and sets the input matrix; else "unknown colorspace name".
    virtual void SetSourceColorSpace(const std::string& name, MasteringDisplay* display) = 0;
    virtual void SetTargetColorSpace(std::string name) = 0;
    virtual std::ostream& Dump(std::ostream& out) const;
    // Derives the tone curve from the source min, mid, max, the display
    // ranges, the screen diagonals and the trims.
    virtual void ComputeMappingParameters();
    virtual void ApplyToImage(const PlanarImage& input, PlanarImage& output,
                              bool lmsOnly) const = 0;
    virtual void CopyImage(const PlanarImage& input, PlanarImage& output) const = 0;
    virtual void ToneMap(const PlanarImage& input, PlanarImage& output) = 0;

    // "pq" (1), "linear", "gamma_bt1886", "gamma_dci", "gamma_22", "gamma_24"
    // (6), exactly; else "unknown EOTF".
    void SetSourceEOTF(const std::string& name);
    // A code value to cd/m^2 by the source EOTF (-1.0 for none).
    double Linearize(double value) const;
    // RGB in cd/m^2 to PQ-coded L'M'S', or IPT without lmsOnly.
    void RgbToPqLms(double r, double g, double b, double& out0, double& out1, double& out2,
                    bool lmsOnly) const;

    // Inputs that no other operation sets.
    void SetSourceMinMidMax(double min, double mid, double max);
    void SetSourceDisplayRange(double min, double max);
    void SetTargetDisplayRange(double min, double max);
    void SetScreenDiagonals(double first, double second);
    void SetTargetEOTF(int32_t code) { m_targetEotf = code; }
    void SetTargetBias(double bias0, double bias1, double bias2);

    const Matrix3x3& InputMatrix() const { return m_inputMatrix; }
    int32_t SourceEOTF() const { return m_sourceEotf; }
    int32_t TargetEOTF() const { return m_targetEotf; }
    int32_t MainAlgorithm() const { return m_mainAlgorithm; }
    const std::array<double, 3>& SourceMinMidMax() const { return m_sourceMmm; }
    const std::array<double, 3>& TargetMinMidMax() const { return m_targetMmm; }
    // n, m, c1, c2, c3.
    const std::array<double, 5>& MappingParameters() const { return m_mapParams; }
    // slope, offset, power, saturation gain, chroma weight.
    const std::array<double, 5>& Trims() const { return m_trims; }
    // slope - 1, offset, power - 1, chroma weight, saturation gain - 1.
    const std::array<double, 5>& UserTrims() const { return m_user; }
    // edge gain, multiscale trim, adaptation.
    const std::array<double, 3>& Extra() const { return m_extra; }

protected:
    std::array<double, 3> m_sourceMmm{0.0, 0.36, 1.0};
    std::array<double, 2> m_sourceDisplay{0.0, 0.0};
    std::array<double, 2> m_targetDisplay;
    double m_targetPeak;
    std::array<double, 3> m_targetMmm{0.0, 0.0, 0.1};
    std::array<double, 5> m_mapParams{};
    std::array<double, 3> m_targetBias{};
    std::array<double, 3> m_slope{};
    std::array<double, 6> m_itpPred{};
    std::array<double, 3> m_extra{4.0, 0.0, 1.0};
    std::array<double, 5> m_user{};
    std::array<double, 2> m_diagonals{-1.0, -1.0};
    std::array<double, 5> m_trims{};
    std::array<double, 2> m_toneMid{};
    int32_t m_mainAlgorithm = 0;
    std::array<double, 2> m_vectorWeights{6.0, 6.0};
    int32_t m_sourceEotf = kEotfNone;
    int32_t m_targetEotf = kEotfNone;
    Matrix3x3 m_inputMatrix;
    Matrix3x3 m_outputMatrix;
    Matrix3x3 m_opponentMatrix;
};

class ContentMapping29 : public ContentMapping {
public:
    ContentMapping29();
    ~ContentMapping29() override;

    void GetKind(int& a, int& b) const override;
    void SetSourceColorSpace(const std::string& name, MasteringDisplay* display) override;
    void SetTargetColorSpace(std::string name) override;
    void ApplyToImage(const PlanarImage& input, PlanarImage& output, bool lmsOnly) const override;
    void CopyImage(const PlanarImage& input, PlanarImage& output) const override;
    // input: I, P, T planes.
    void ToneMap(const PlanarImage& input, PlanarImage& output) override;

    // The folder that holds the gamut-mapping LUT files. The LUT names are
    // resolved against it only; without one, loading raises "no LUT folder set".
    void SetLutFolder(std::string folder) { m_lutFolder = std::move(folder); }
    // Reads the LUT that the target display max, colour space and EOTF choose.
    void LoadGamutMappingLut();
    // The file name LoadGamutMappingLut reads (without the folder), or
    // "unsupported target colorspace".
    std::string GamutMappingLutName() const;
    void applyMultiscale(const ImagePlane& source, ImagePlane& mapped) const;
    ImagePlane ChromaWeightedIntensity(const PlanarImage& image) const;
    void ApplyToneCurve(const ImagePlane& input, ImagePlane& output);
    double ToneCurve(double x) const;
    void ApplySaturationAndGamut(const PlanarImage& source, const ImagePlane& mapped,
                                 PlanarImage& output) const;

    // Two kernels of 11 taps and two of 5, as the multiscale detail uses them.
    void SetMultiscaleKernels(const std::array<double, 11>& wide1,
                              const std::array<double, 11>& wide2,
                              const std::array<double, 5>& narrow1,
                              const std::array<double, 5>& narrow2);
    const Lut3D& GamutMappingLut() const { return m_lut; }
    const std::array<double, 4>& ToneCurveRange() const { return m_toneCurveRange; }

private:
    std::array<double, 11> m_wide1{}, m_wide2{};
    std::array<double, 5> m_narrow1{}, m_narrow2{};
    Lut3D m_lut;
    std::array<double, 4> m_toneCurveRange{0.0, 0.0, 0.0, 1.0};
    std::string m_targetColorSpace;
    std::string m_lutFolder;
};

// Each pixel of the result: sum over j < ny, i < nx of
// plane(clamp(x + i - nx/2), clamp(y + j - ny/2)) * kx[i] * ky[j].
ImagePlane ConvolveSeparable(const ImagePlane& plane, const double* kx, int nx, const double* ky,
                             int ny);

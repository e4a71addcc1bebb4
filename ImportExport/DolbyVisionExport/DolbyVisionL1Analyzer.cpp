/*
 * Turns one planar image into its min, mid and max by halving large frames, running all pixels
 * through an L1Statistics object and, for the filtered calls, blending the result with the
 * previous frame's values. The frame calls downsample first and then share the path of the calls
 * for images already downsampled. No analysis result is kept between calls: the caller passes the
 * previous values in. The blend depends on the frame rate, so SetFrameRate belongs before any
 * filtered call.
 */
#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"

#include <cmath>
#include <stdexcept>

#include "ImportExport/DolbyVisionExport/L1Statistics.h"

DolbyVisionL1Analyzer::DolbyVisionL1Analyzer(int version, std::string colourSpace, std::string eotf)
    : m_version(version), m_colourSpace(std::move(colourSpace)), m_eotf(std::move(eotf)) {
    // L1Statistics treats every version other than 4 as the PQ LMS case, so this check keeps other
    // numbers from being analysed that way.
    if (version < 2 || version > 4) throw std::runtime_error("wrong Analyse algo version");
}

PlanarImage DolbyVisionL1Analyzer::Downsample(PlanarImage image) {
    const int32_t w = image.Width();
    const int32_t h = image.Height();
    // Tested before the parity check, so odd sizes are accepted below 1080 lines; 1920 x 1080
    // becomes 960 x 540.
    if (!IsDownsampledHeight(h)) return image;
    if (w % 2 != 0 || h % 2 != 0) throw std::runtime_error("TIFF needs to have even dimensions");
    PlanarImage out = PlanarImage::Unfilled(w / 2, h / 2);
    out.SetChannelCount(image.ChannelCount());
    for (int32_t c = 0; c < 3; ++c) {
        const ImagePlane& in = image.Plane(c);
        ImagePlane& o = out.Plane(c);
        for (int32_t y = 0; y < h / 2; ++y) {
            const double* r0 = in.Row(2 * y);
            const double* r1 = in.Row(2 * y + 1);
            double* row = o.Row(y);
            for (int32_t x = 0; x < w / 2; ++x) {
                // ConvertHalvedRow adds its terms in this same order. Floating-point sums depend
                // on order, so change both together or the two paths may differ in the last bits.
                row[x] = (r0[2 * x + 1] + r0[2 * x] + r1[2 * x] + r1[2 * x + 1]) * 0.25;
            }
        }
    }
    return out;
}

void DolbyVisionL1Analyzer::ComputeMinMidMax(PlanarImage image, double& min, double& mid,
                                             double& max) const {
    L1Statistics statistics(*this);
    // The count comes from plane 0, so planes 1 and 2 must hold at least as many values.
    statistics.AddPixels(image.Plane(0).Pixels().data(), image.Plane(1).Pixels().data(),
                         image.Plane(2).Pixels().data(), image.Plane(0).Pixels().size());
    const L1Values v = statistics.Finish(image.Width(), image.Height());
    min = v.min;
    mid = v.mid;
    max = v.max;
}

L1Values DolbyVisionL1Analyzer::Filter(const L1Values& frame, const L1Values& previous) const {
    const double k = 24.0 / m_frameRate;
    // A logistic curve: a change equal to the threshold gets half of k, larger ones approach k. k
    // is 1 at 24 fps and 0.4 at 60.
    const auto weight = [k](double steepness, double change, double threshold) {
        return k / (1 + std::exp(-steepness * (std::fabs(change) - threshold)));
    };
    const double wMin = weight(8, frame.min - previous.min, 0.5);
    const double wMid = weight(32, frame.mid - previous.mid, 0.25);
    // A rising maximum is followed sooner than a falling one. At 24 fps, 0.3 to 0.5 has weight
    // 0.65 and gives about 0.43; 0.5 to 0.3 has weight 0.008 and stays near 0.498.
    const double wMax = weight(8, frame.max - previous.max, frame.max > previous.max ? 0.125 : 0.8);
    L1Values out;
    out.min = previous.min + wMin * (frame.min - previous.min);
    out.mid = previous.mid + wMid * (frame.mid - previous.mid);
    out.max = previous.max + wMax * (frame.max - previous.max);
    // The negated comparison also turns NaN into 0.
    if (!(out.min > 0)) out.min = 0;
    if (!(out.mid > 0)) out.mid = 0;
    if (!(out.max > 0)) out.max = 0;
    // The three values are blended with separate weights and can cross; mid is kept and the other
    // two give way, so min <= mid <= max.
    if (out.min > out.mid) out.min = out.mid;
    if (out.mid > out.max) out.max = out.mid;
    return out;
}

L1Values DolbyVisionL1Analyzer::AnalyzeDownsampled(PlanarImage image) const {
    L1Values v;
    ComputeMinMidMax(std::move(image), v.min, v.mid, v.max);
    return v;
}

L1Values DolbyVisionL1Analyzer::AnalyzeDownsampledFiltered(PlanarImage image,
                                                           const L1Values& previous) const {
    return Filter(AnalyzeDownsampled(std::move(image)), previous);
}

void DolbyVisionL1Analyzer::AnalyzeFrame(PlanarImage image, double& min, double& mid,
                                         double& max) const {
    const L1Values v = AnalyzeDownsampled(Downsample(std::move(image)));
    min = v.min;
    mid = v.mid;
    max = v.max;
}

void DolbyVisionL1Analyzer::AnalyzeFrameFiltered(PlanarImage image, double& min, double& mid,
                                                 double& max, double previousMin,
                                                 double previousMid, double previousMax) const {
    // The braces fill L1Values in its declaration order: min, mid, max.
    const L1Values v = AnalyzeDownsampledFiltered(Downsample(std::move(image)),
                                                  {previousMin, previousMid, previousMax});
    min = v.min;
    mid = v.mid;
    max = v.max;
}

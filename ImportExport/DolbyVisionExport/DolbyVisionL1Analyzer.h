#pragma once

// Dolby Vision level-1 analysis of one frame: the minimum, mid (mean) and
// maximum signal value, optionally blended with the previous frame's by the
// temporal filter. Version 4 works on the normalised R, G, B code values;
// versions 2 and 3 on PQ-coded LMS values of the named colour space and EOTF.

#include <cstdint>
#include <string>

#include "engine/NVSVideoSample.h"

#include "ImportExport/DolbyVisionExport/PlanarImage.h"

struct L1Values {
    double min = 0;
    double mid = 0;
    double max = 0;
};

class DolbyVisionL1Analyzer {
public:
    // version 2, 3 or 4, else std::runtime_error "wrong Analyse algo version".
    // The strings are taken over.
    DolbyVisionL1Analyzer(int version, std::string colourSpace, std::string eotf);

    void SetFrameRate(double fps) { m_frameRate = fps; }
    double FrameRate() const { return m_frameRate; }
    int Version() const { return m_version; }
    const std::string& ColourSpace() const { return m_colourSpace; }
    const std::string& Eotf() const { return m_eotf; }

    // Downsample, then ComputeMinMidMax.
    void AnalyzeFrame(PlanarImage image, double& min, double& mid, double& max) const;
    // The same, blended with the previous frame's results at the frame rate.
    void AnalyzeFrameFiltered(PlanarImage image, double& min, double& mid, double& max,
                              double previousMin, double previousMid, double previousMax) const;
    // The two analyses of an image that is already down-scaled.
    L1Values AnalyzeDownsampled(PlanarImage image) const;
    L1Values AnalyzeDownsampledFiltered(PlanarImage image, const L1Values& previous) const;
    // The analysis of an uncompressed sample (see ConvertSampleToPlanarImage),
    // converted row by row into the statistics: the values of AnalyzeDownsampled
    // of ConvertSampleToDownsampledImage, and its errors, without the image.
    L1Values AnalyzeSample(NVS::AVideoSample& sample, const NVS::UncompressedFormat& format) const;

    // Frames of 1080 lines or more halved in both directions (2 x 2 means);
    // odd dimensions then raise "TIFF needs to have even dimensions". Smaller
    // frames come back unchanged.
    static PlanarImage Downsample(PlanarImage image);
    void ComputeMinMidMax(PlanarImage image, double& min, double& mid, double& max) const;

    // The temporal filter: the frame's values moved toward the previous ones.
    L1Values Filter(const L1Values& frame, const L1Values& previous) const;

private:
    int m_version;
    std::string m_colourSpace;
    std::string m_eotf;
    double m_frameRate = 1.0;
};

// Whether Downsample halves an image of this height.
inline bool IsDownsampledHeight(int32_t height) { return height >= 1080; }

// The frame of an uncompressed sample as an analysis image. The sample holds
// four interleaved components per pixel (planes 0, 1, 2 take R, G, B: of a
// 'BGRA' pixel components 2, 1, 0, of other layouts the first three in memory
// order), rows `rowBytes` apart from `dataOffset`; components of 8
// bits (type 1, / 255.0), 16 bits (2 and 16, / 65535.0) or float (32). Raises
// "CORE_UNABLE_TO_DO" for another component type, a frame without pixels,
// rows shorter than a row of pixels or a buffer that does not hold the frame.
void ConvertSampleToPlanarImage(NVS::AVideoSample& sample, PlanarImage& image,
                                const NVS::UncompressedFormat& format);
// The same image already down-scaled as Downsample does it (the same sums in
// the same order), without building the whole frame first.
PlanarImage ConvertSampleToDownsampledImage(NVS::AVideoSample& sample,
                                            const NVS::UncompressedFormat& format);

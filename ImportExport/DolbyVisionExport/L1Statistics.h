#pragma once

// The level-1 statistics of an analysis image, gathered pixel by pixel so
// that a frame can be analysed row by row as it is converted, without the
// whole image: the same terms in the same order give the same values as the
// image analysed at once.

#include <cstddef>

#include "ImportExport/DolbyVisionExport/ContentMapping.h"
#include "ImportExport/DolbyVisionExport/DolbyVisionL1Analyzer.h"

class L1Statistics {
public:
    // The analyzer's version, colour space and EOTF (versions 2 and 3 raise
    // the mapping's errors for unknown names here).
    explicit L1Statistics(const DolbyVisionL1Analyzer& analyzer);

    // Pixels k of the three planes, k in [0, count), in image order.
    void AddPixels(const double* p0, const double* p1, const double* p2, size_t count);

    // min, mid (the mean peak over width x height pixels), max; values that
    // are not above 0 (NaN too) give 0.
    L1Values Finish(int32_t width, int32_t height) const;

private:
    void AddCodeValues(const double* p0, const double* p1, const double* p2, size_t count);
    void AddPqLms(const double* p0, const double* p1, const double* p2, size_t count);

    int m_version;
    ContentMapping29 m_mapping;
    double m_min = 1.0;
    double m_max = 0.0;
    double m_sum = 0.0;
};

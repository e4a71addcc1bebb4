#include "ImportExport/DolbyVisionExport/L1Statistics.h"

#include <limits>

L1Statistics::L1Statistics(const DolbyVisionL1Analyzer& analyzer) : m_version(analyzer.Version()) {
    if (m_version != 4) {
        MasteringDisplay display;
        m_mapping.SetSourceColorSpace(analyzer.ColourSpace(), &display);
        m_mapping.SetSourceEOTF(analyzer.Eotf());
    }
}

void L1Statistics::AddPixels(const double* p0, const double* p1, const double* p2, size_t count) {
    if (m_version == 4) {
        AddCodeValues(p0, p1, p2, count);
    } else {
        AddPqLms(p0, p1, p2, count);
    }
}

L1Values L1Statistics::Finish(int32_t width, int32_t height) const {
    L1Values v{m_min, m_sum / (double(width) * double(height)), m_max};
    if (!(v.min > 0)) v.min = 0;
    if (!(v.max > 0)) v.max = 0;
    return v;
}

// Version 4: the extremes of all components, the mean of the per-pixel
// peaks. A NaN component is never taken. The maximum is the largest peak and
// the minimum the smallest per-pixel minimum: the same extremes as the
// components taken one by one (zeros of either sign end as 0), with one
// comparison per pixel on each running value, so that only the sum chains
// pixel to pixel. The running values are locals of this function, kept in
// registers.
void L1Statistics::AddCodeValues(const double* p0, const double* p1, const double* p2,
                                 size_t count) {
    double min = m_min, max = m_max, sum = m_sum;
    for (size_t k = 0; k < count; ++k) {
        const double c0 = p0[k], c1 = p1[k], c2 = p2[k];
        double peak = 0.0;
        peak = c0 > peak ? c0 : peak;
        peak = c1 > peak ? c1 : peak;
        peak = c2 > peak ? c2 : peak;
        double low = std::numeric_limits<double>::infinity();
        low = c0 < low ? c0 : low;
        low = c1 < low ? c1 : low;
        low = c2 < low ? c2 : low;
        max = peak > max ? peak : max;
        min = low < min ? low : min;
        sum += peak;
    }
    m_min = min;
    m_max = max;
    m_sum = sum;
}

// Versions 2 and 3: the PQ-coded LMS of each pixel; its peak counts for all
// three statistics.
void L1Statistics::AddPqLms(const double* p0, const double* p1, const double* p2, size_t count) {
    double min = m_min, max = m_max, sum = m_sum;
    for (size_t k = 0; k < count; ++k) {
        double lms[3];
        m_mapping.RgbToPqLms(m_mapping.Linearize(p0[k]), m_mapping.Linearize(p1[k]),
                             m_mapping.Linearize(p2[k]), lms[0], lms[1], lms[2], true);
        double peak = 0.0;
        for (const double v : lms) {
            if (v > max) max = v;
            if (v > peak) peak = v;
        }
        if (peak < min) min = peak;
        sum += peak;
    }
    m_min = min;
    m_max = max;
    m_sum = sum;
}

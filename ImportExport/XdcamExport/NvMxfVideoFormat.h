#pragma once

// The XDCAM MXF encoder's video formats.

#include <cstdint>

namespace NvGenericXDCAM_MXF {

enum VideoFormat : uint32_t {
    ksVideoFormat_IMX50 = 0,
    ksVideoFormat_IMX40 = 1,
    ksVideoFormat_IMX30 = 2,
    ksVideoFormat_DV25 = 3,
    ksVideoFormat_LongGOP = 4,  // long-GOP MPEG-2 HD
    ksVideoFormat_None = 5,
};

}  // namespace NvGenericXDCAM_MXF

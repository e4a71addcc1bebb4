#pragma once

// The XDCAM MXF encoder of a parameter record's video format.

#include <memory>

#include "ImportExport/XdcamExport/NvMxfComposition.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"

namespace NvGenericXDCAM_MXF {

// IMX 50, 40 and 30: a D10Encode; DV 25: a DvEncode; long-GOP HD: an
// XdcamHDEncodeWithANC when `withANC`, else an XdcamHDEncode. Any other format
// reports the assertion "this is not supported" and gives none, as does a
// failed allocation. The encoder keeps the record for its whole life. Raises
// what the encoder's construction raises.
std::unique_ptr<Encode> CreateXdcamEncoder(const NvMxfComposition* composition, bool withANC);

}  // namespace NvGenericXDCAM_MXF

#pragma once

// The D-10 (IMX 30, 40, 50) encoder: 4:2:2 intra MPEG-2 pictures and one
// 8-channel AES3 element per frame, in content packages of a size fixed by
// the edit rate (29.97 or 25) and the bit rate.

#include "ImportExport/XdcamExport/NvMxfConstantPackageEncode.h"

namespace NvGenericXDCAM_MXF {

class D10Encode : public ConstantPackageEncode {
public:
    // Raises "NvGenericXDCAM_MXF::D10Encode invalid edit rate for this
    // encoder" and "NvGenericXDCAM_MXF::D10Encode invalid xdcam format"
    // (after the assertion) for what D-10 does not carry.
    explicit D10Encode(const NvMxfComposition* composition);
    ~D10Encode() override;

    // The D-10 container label of the rate and bit rate.
    const UL& GetEssenceContainerLabel() const override;
};

}  // namespace NvGenericXDCAM_MXF

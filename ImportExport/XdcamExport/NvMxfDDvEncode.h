#pragma once

// The DV 25 encoder: DIF frames and one sound element per channel, in
// content packages of K x S + 512 + V bytes. Its constant-size index segment
// also says where each element starts within a package.

#include "ImportExport/XdcamExport/NvMxfConstantPackageEncode.h"

namespace NvGenericXDCAM_MXF {

class DvEncode : public ConstantPackageEncode {
public:
    // Raises "NvGenericXDCAM_MXF::DvEncode invalid edit rate for this
    // encoder" (after the assertion) for a rate other than 29.97 and 25.
    explicit DvEncode(const NvMxfComposition* composition);
    ~DvEncode() override;

    // The multiple-wrappings label: the package holds DV and AES3 elements.
    const UL& GetEssenceContainerLabel() const override;
};

}  // namespace NvGenericXDCAM_MXF

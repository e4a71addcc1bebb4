#pragma once

// The XDCAM HD file with an ANC data track: the HD file plus one SMPTE 436M
// ANC element per frame (after the frame's sound elements; a frame without
// ANC data has one without packets), described by a data track in both
// packages and an ANC data descriptor.

#include <array>
#include <cstdint>
#include <span>

#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"

namespace NvGenericXDCAM_MXF {

class XdcamHDEncodeWithANC : public XdcamHDEncode {
public:
    // Also stops unless the sound is wrapped one element per channel.
    explicit XdcamHDEncodeWithANC(const NvMxfComposition* composition);
    ~XdcamHDEncodeWithANC() override;

    bool WriteHeaderPartition(Buffer* buffer) override;
    void BuildPreface() override;
    void BuildMaterialPackage() override;
    void BuildSourcePackage() override;
    void BuildMultipleDescriptor() override;
    void BuildSourcePackageTracks() override;
    bool WriteIndexTableSegment(Buffer* buffer) override;
    // The ANC data descriptor, after the sound descriptors.
    virtual void WriteANCDataDescriptor();

    // One frame's ANC element (its whole KLV, as the ANC strategy stored it)
    // padded to the grid; with no data (length 0) an element without
    // packets, which a frame without ANC data needs as much as any other.
    // Raises "ANC Element Failure: ..." for bytes that are not one 436M KLV
    // of exactly `length` bytes, copying nothing. False, with nothing
    // written or counted, for a buffer without room or a null block of some
    // bytes.
    bool WriteANCElement(const uint8_t* data, uint32_t length, Buffer* buffer);

    // The TrackID of the ANC data track in both packages.
    uint32_t GetANCTrackID() const { return m_channelCount + 3; }
};

}  // namespace NvGenericXDCAM_MXF

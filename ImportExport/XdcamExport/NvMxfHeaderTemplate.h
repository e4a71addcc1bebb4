#pragma once

// The fixed part of every XDCAM header: the local tags of the header
// metadata sets with the ULs they stand for, in the primer's order.

#include <array>

#include "ImportExport/XdcamExport/NvMxfKLV.h"

namespace NvGenericXDCAM_MXF {

// The primer entries of every XDCAM header (82), covering the sets of the
// header metadata with one generic sound descriptor.
extern const std::array<PrimerEntry, 82> kHeaderPrimerEntries;

// The items that AES3 sound descriptors (one per channel) add to the generic
// sound descriptor: block align, average bytes per second, channel status mode
// and fixed channel status data.
extern const std::array<PrimerEntry, 4> kAES3DescriptorPrimerEntries;

// The items of an index table segment with delta entries: slice count, delta
// entry array and index entry array.
extern const std::array<PrimerEntry, 3> kIndexArrayPrimerEntries;

}  // namespace NvGenericXDCAM_MXF

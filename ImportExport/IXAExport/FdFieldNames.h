#pragma once

// Names of the format-descriptor fields that the media-access exporter reads
// (engine/FormatDescriptor.h), built once when the library loads.

#include <string>

namespace FdFieldNames {

extern const std::u16string kResolutionID;           // "descriptor.resolutionid"
extern const std::u16string kCompression;            // "descriptor.compression"
extern const std::u16string kSampledWidth;           // "descriptor.sampledwidth"
extern const std::u16string kSampledHeight;          // "descriptor.sampledheight"
extern const std::u16string kFrameLayout;            // "descriptor.framelayout"
extern const std::u16string kSampleRate;             // "descriptor.samplerate"
extern const std::u16string kComponentWidth;         // "descriptor.componentwidth"
extern const std::u16string kHorizontalSubsampling;  // "descriptor.horizontalsubsampling"
extern const std::u16string kVerticalSubsampling;    // "descriptor.verticalsubsampling"
// An array field: made into the name of one element with
// FormatDescriptor::Wrapper::FieldNameToArrayField.
extern const std::u16string kAvcMaximumBitRate;

}  // namespace FdFieldNames

/*
 * Defines the descriptor field names; FdKey.cpp looks values up by them, and a name that finds
 * nothing leaves its key field unset or absent.
 */
#include "ImportExport/IXAExport/FdFieldNames.h"

namespace FdFieldNames {

const std::u16string kResolutionID = u"descriptor.resolutionid";
const std::u16string kCompression = u"descriptor.compression";
const std::u16string kSampledWidth = u"descriptor.sampledwidth";
const std::u16string kSampledHeight = u"descriptor.sampledheight";
const std::u16string kFrameLayout = u"descriptor.framelayout";
const std::u16string kSampleRate = u"descriptor.samplerate";
const std::u16string kComponentWidth = u"descriptor.componentwidth";
const std::u16string kHorizontalSubsampling = u"descriptor.horizontalsubsampling";
const std::u16string kVerticalSubsampling = u"descriptor.verticalsubsampling";
// The %d takes an element index, so this can't be looked up as it stands; FdKey.cpp asks for
// element 0.
const std::u16string kAvcMaximumBitRate =
    u"descriptor.subdescriptors.%d.avcsubdescriptor.avcmaximumbitrate";

}  // namespace FdFieldNames

#include "engine/VCFrameSize.h"

#include "engine/VCInfo.h"

// Long-GOP pictures are the ones of many sizes; the toolkit's long-GOP
// presets all code B pictures.
bool vcIsVariableFrameSize(uint32_t vcid) { return vcIsLongGOP(vcid); }

namespace KOVWrapper {
int32_t GetCompressedFrameType(const DynamicCompression& compression, bool) {
    return compression.IsLongGOP() ? 2 : 0;
}
}  // namespace KOVWrapper

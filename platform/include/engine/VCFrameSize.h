#pragma once

// The size of a compression's coded pictures: whether it changes from picture
// to picture, and the kind of a toolkit compression's coded pictures.

#include <cstdint>

#include "kov/KOVWrapper.h"

// Whether the compression's (legacy or dynamic) coded pictures differ in size.
bool vcIsVariableFrameSize(uint32_t vcid);

namespace KOVWrapper {
// The kind of the compression's coded pictures: 0 intra only, each of one
// size; 1 long GOP of I and P pictures; 2 long GOP with B pictures. The flag
// is the engine's and is not read.
int32_t GetCompressedFrameType(const DynamicCompression& compression, bool flag);
}  // namespace KOVWrapper

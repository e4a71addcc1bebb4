#pragma once

// Attribute values that play things and consumers negotiate before a play, and
// the ids under which a consumer asks its upstream play thing for them.

#include <cstdint>

#include "core/FourCC.h"

namespace QEL {

using AttrPixelFormat = uint32_t;       // a four-character code: 'BGRA', 'R888', 'Y422', ...
using AttrComponentFormat = int32_t;    // 1: 8-bit components, 2: 10-bit, 16: 16-bit, 32: float
using AttrEssenceDataFormat = int32_t;  // the form of the ANC data a strategy wants (0, 1, 4)

struct AttrFrameLayout {
    uint32_t code = FourCC("UDEF");
    int32_t value = -1;
    bool flag = false;
};

// Attribute ids of PlayThing::CanUProduce.
constexpr uint32_t kAttrCompressionType = 0x10100000;  // four-character compression code
constexpr uint32_t kAttrCompressionId = 0x10200000;    // engine compression id (VCID)
constexpr uint32_t kAttrFrameLayout = 0x30300000;      // AttrFrameLayout
constexpr uint32_t kAttrPixelFormat = 0x30600000;      // AttrPixelFormat
constexpr uint32_t kAttrComponentFormat = 0x30700000;  // AttrComponentFormat
constexpr uint32_t kAttrPageSize = 0x41300000;         // 32-bit page size in bytes

}  // namespace QEL

constexpr uint32_t kFrameLayoutUndefined = FourCC("UDEF");
constexpr uint32_t kFrameLayoutInterleavedFields = FourCC("IFLD");
constexpr uint32_t kFrameLayoutSeparatedFields = FourCC("SPFD");
constexpr uint32_t kFrameLayoutFullFrame = FourCC("FRAM");
constexpr uint32_t kCompressionNone = FourCC("NONE");
constexpr uint32_t kPixelFormatBGRA = FourCC("BGRA");
constexpr uint32_t kPixelFormatR888 = FourCC("R888");
constexpr uint32_t kPixelFormatY422 = FourCC("Y422");

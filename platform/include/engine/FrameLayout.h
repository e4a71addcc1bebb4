#pragma once

// The engine's frame layouts of a compression's pictures, as bit values. MXF
// codes the same layouts 0 to 3 (ST 377-1 FrameLayout) in this order.

#include <cstdint>

inline constexpr uint32_t kFrameLayout_FullFrame = 1;
inline constexpr uint32_t kFrameLayout_SeparateFields = 2;
inline constexpr uint32_t kFrameLayout_SingleField = 4;
inline constexpr uint32_t kFrameLayout_MixedFields = 8;

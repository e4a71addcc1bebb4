#pragma once

// The key of a SMPTE ST 436 ANC data element (element number 01), which
// begins every KL-wrapped ANC frame element.

#include <array>
#include <cstdint>

inline constexpr std::array<uint8_t, 16> kANC436MElementKey = {
    0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};

#pragma once

// ANC data of the stand-in's data media: SMPTE 436M ANC frame elements (the
// KL-wrapped form: 16-byte key, 0x83 and a 3-byte length, packet count,
// packets), and the tag packet with which data media mark every frame so a
// test can tell which frame's ANC arrived.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>
#include <vector>

namespace qelsim {

struct ANCPacket {
    uint16_t line = 9;
    uint8_t wrappingType = 1;
    uint8_t sampleCoding = 4;      // 8-bit luma samples
    std::vector<uint8_t> payload;  // array of 1-byte elements; sample count = its size
};

std::vector<uint8_t> MakeANCElement(const std::vector<ANCPacket>& packets);

// The element that data media carry by default: one packet whose payload is
// the source id and the frame number (big-endian 32-bit each).
std::vector<uint8_t> MakeANCTagElement(uint32_t sourceId, int32_t frame);

struct ANCTag {
    uint32_t sourceId = 0;
    int32_t frame = 0;
};
// The tag of an element made by MakeANCTagElement (KL-wrapped or the value
// alone); nullopt for any other element.
std::optional<ANCTag> ReadANCTag(const uint8_t* element, size_t size);

}  // namespace qelsim

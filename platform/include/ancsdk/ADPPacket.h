#pragma once

// The packet records that cross the caption plug-in boundary in both
// directions (processors receive them, producers fill them): one ANC packet's
// header in host byte order, and the store of its payload bytes.

#include <cstdint>

#pragma pack(push, 1)
// The six header fields of a 436M ANC packet, at their element offsets.
struct ADPPacketHeader {
    uint16_t lineNumber;                // offset 0
    uint8_t wrappingType;               // offset 2
    uint8_t payloadSampleCoding;        // offset 3
    uint16_t payloadSampleCount;        // offset 4
    uint32_t payloadArrayElementCount;  // offset 6
    uint32_t payloadArrayElementSize;   // offset 10
};
#pragma pack(pop)
static_assert(sizeof(ADPPacketHeader) == 14);

// Room for the largest 8-bit ANC packet: three header words, 255 user data
// words and the checksum. Bytes past the packet's own length mean nothing.
struct ADPPacketPayload {
    static constexpr uint32_t kSize = 259;
    uint8_t bytes[kSize];
};
static_assert(sizeof(ADPPacketPayload) == 259);

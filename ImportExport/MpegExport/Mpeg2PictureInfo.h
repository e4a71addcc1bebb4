#pragma once

// The picture coding type and temporal reference of a coded MPEG-2 frame, read
// from its picture header, for the writers that index long-GOP pictures.

#include <cstdint>

inline constexpr uint8_t kMpeg2PictureStartCode = 0x00;
inline constexpr uint8_t kMpeg2SequenceHeaderCode = 0xB3;
inline constexpr uint8_t kMpeg2GopStartCode = 0xB8;

// Picture coding types as the picture header holds them; 0 is "none".
inline constexpr uint32_t kMpeg2PictureNone = 0;
inline constexpr uint32_t kMpeg2PictureI = 1;
inline constexpr uint32_t kMpeg2PictureP = 2;
inline constexpr uint32_t kMpeg2PictureB = 3;

struct Mpeg2PictureInfo {
    uint32_t pictureCodingType = kMpeg2PictureNone;  // 1 I, 2 P, 3 B, else 0
    uint32_t temporalReference = 0;                  // 10 bits
};

// The first start code 00 00 01 `code` of the buffer, or null. The scan stops
// at a picture start code when another code is asked for: the headers that
// precede a picture (sequence, GOP) are not looked for inside its data. Only
// start codes that lie wholly inside `size` bytes count.
const uint8_t* FindMpeg2StartCode(const uint8_t* buffer, int32_t size, uint8_t code);

// The info of the frame's first picture header; type and reference 0 when it
// has none, or when the header is cut off before its coding type.
Mpeg2PictureInfo GetMpeg2PictureInfo(const uint8_t* frame, int32_t size);

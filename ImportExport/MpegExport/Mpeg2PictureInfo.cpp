/*
 * Scans a coded frame byte by byte for its picture header and reads two bit fields from it, after
 * checking that they lie inside the frame.
 */
#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"

namespace {

constexpr int32_t kStartCodeBytes = 4;      // 00 00 01 xx
constexpr int32_t kPictureHeaderBytes = 6;  // start code, temporal reference, coding type

}  // namespace

const uint8_t* FindMpeg2StartCode(const uint8_t* buffer, int32_t size, uint8_t code) {
    if (!buffer) return nullptr;
    // Sizes below 4, negative ones included, never enter the loop.
    for (int32_t i = 0; i + kStartCodeBytes <= size; ++i) {
        if (buffer[i] != 0x00 || buffer[i + 1] != 0x00 || buffer[i + 2] != 0x01) continue;
        const uint8_t found = buffer[i + 3];
        if (found == code) return buffer + i;
        if (found == kMpeg2PictureStartCode) return nullptr;
    }
    return nullptr;
}

Mpeg2PictureInfo GetMpeg2PictureInfo(const uint8_t* frame, int32_t size) {
    Mpeg2PictureInfo info;
    const uint8_t* p = FindMpeg2StartCode(frame, size, kMpeg2PictureStartCode);
    if (!p || (p - frame) + kPictureHeaderBytes > size) return info;
    info.temporalReference = (uint32_t(p[4]) << 2) | (uint32_t(p[5]) >> 6);
    const uint32_t type = (uint32_t(p[5]) >> 3) & 7;
    // Other codes leave the type at 0 but keep the reference.
    if (type == kMpeg2PictureI || type == kMpeg2PictureP || type == kMpeg2PictureB) {
        info.pictureCodingType = type;
    }
    return info;
}

#pragma once

// The engine's records of a video stream (videoVitals_t), of one frame's buffer
// as a consumer hands it to its strategy (VideoInfo_t), and of an audio stream
// (audioVitals_t).

#include <cstdint>

#include "engine/Attributes.h"
#include "engine/ProjectType.h"

struct videoVitals_t {
    int16_t fieldHeight = 0;     // lines of one field (of the frame when progressive)
    int16_t width = 0;           // pixels
    uint32_t compressionId = 0;  // engine compression id (VCID); 0: uncompressed
    videoFormat_t videoFormat = kVideoFormat_None;
    uint8_t fieldCount = 0;  // 1 progressive, 2 interlaced
};

// One frame buffer. Its lines hold, per field, `blankTop` black lines, the
// picture and `blankBottom` black lines. With two fields the layout tells how
// they lie: 'IFLD' interleaved line by line (so the buffer starts with
// 2 x blankTop black lines), any other layout field one first, then field two,
// each height / 2 lines.
struct VideoInfo_t {
    int16_t width = 0;
    int16_t height = 0;  // lines of the whole buffer, black lines included
    int32_t blankTop = 0;
    int32_t blankBottom = 0;
    uint8_t fieldOneTopped = 1;  // field one carries the top line of the frame
    int32_t fieldAlignment = 0;
    int32_t fieldDominance = 1;  // 1: field one is the first in time
    uint8_t secondField = 0;     // the buffer starts with the second field in time
    QEL::AttrFrameLayout frameLayout;
    // What the engine's encoder tells of a coded picture (AVC long GOP).
    bool m_mapperInfoValid = false;
    uint8_t m_pictureType = 0;  // low two bits: 0 I, 2 P, 3 B
    uint32_t m_mapperValue1 = 0;
    uint32_t m_mapperValue2 = 0;
    uint8_t m_mapperByte = 0;
};

struct audioVitals_t {
    int32_t bytesPerSample = 0;
    int32_t sampleRate = 0;
    int32_t numChannels = 0;
    int32_t format = 0;
    int32_t flags = 0;
};

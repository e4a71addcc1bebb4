#pragma once

// The engine's sinks for encoded pictures. The slot orders differ on purpose:
// the AVC handler declares OutputData before its destructor.

#include <cstdint>

#include "engine/VideoVitals.h"

class MPEGEncodeOutputHandler {
public:
    virtual ~MPEGEncodeOutputHandler() = default;
    // One coded picture, then `extra` (extraLength bytes, may be null) that
    // belongs after it; last marks the final picture of the play.
    virtual void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra,
                            int32_t extraLength, bool last) = 0;
};

class AVCLongEncodeOutputHandler {
public:
    virtual void OutputData(const uint8_t* data, int32_t size, const uint8_t* extra,
                            int32_t extraLength, bool last, const VideoInfo_t& info) = 0;
    virtual ~AVCLongEncodeOutputHandler() = default;
};

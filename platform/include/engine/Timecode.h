#pragma once

// Timecode values of the engine: a frame count since midnight at an integer
// count rate, possibly drop-frame.

#include <cstdint>

#include "engine/ExactEditRate.h"

struct timecode_t {
    uint32_t flags = 0;  // bit 0: drop frame
    int32_t frames = 0;  // frames since 00:00:00:00 at the count rate
    uint32_t reserved = 0;
    uint32_t fps = 0;  // integer count rate (30 for 29.97); 0: no timecode
};

constexpr uint32_t kTimecodeDropFrame = 0x1;

// 00:00:00:00 at 30 frames per second, non-drop (the variant is not used).
timecode_t TCGetDefault(int32_t variant);

// A timecode from hours, minutes, seconds and frames at an integer rate.
timecode_t TCConstruct(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                       uint32_t fps, bool dropFrame);

// How a timecode counts: its integer rate and whether it is drop-frame.
struct timecodeDesc_t {
    uint32_t fps = 30;
    bool dropFrame = false;
};
// Drop-frame is kept only at an integer rate that is a multiple of 30.
timecodeDesc_t TCCreateDesc(uint32_t fps, bool dropFrame);
// Whether drop-frame numbering is the usual count at that edit rate: the NTSC
// rates (29.97 and 59.94), not 30 or 60.
bool TCFPSCanBeDF(ExactEditRate_t rate);
// A timecode of `frames` frames (negated when sign is negative) since
// 00:00:00:00, counted as the descriptor says; the other values are not used.
timecode_t TCConstruct(int32_t frames, int32_t sign, int32_t reserved1, int32_t reserved2,
                       int32_t reserved3, const timecodeDesc_t& desc);

// The labels of a timecode: hours (0-23, wrapping at midnight), minutes,
// seconds and frames, after the drop-frame numbering when it applies (only at
// multiples of 30 frames per second). A count rate of 0 counts at 30.
struct timecodeFields_t {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    uint32_t fps = 0;
    bool dropFrame = false;
};
timecodeFields_t TCGetFields(const timecode_t& tc);

// The same labels at another integer count rate: hours, minutes and seconds
// kept, frames scaled (rounded down) to the new rate; drop-frame kept only
// where the new rate allows it (multiples of 30).
timecode_t TCConvertFPS(const timecode_t& tc, uint32_t fps);

// "HH:MM:SS:FF" (";" before the frames when drop-frame) into buffer of size
// bytes, always terminated; false when it does not fit. The flags are unused.
bool TCToStr(const timecode_t& tc, char* buffer, int32_t size, int32_t flags);

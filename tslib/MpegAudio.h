#pragma once

// The library's view of an MPEG-1 audio stream (ISO/IEC 11172-3): the frame
// header in a compact 4-byte record, frame length and duration in the
// library's clocks, format comparisons, a Layer II header builder and a text.

#include <cstdint>

#include "win/Bstr.h"

namespace NS_ParseTS3 {

// The header bits the library keeps, repacked.
struct MPEGAudioHeader {
    uint8_t Parsed = 0;  // 1 when the record holds a parsed header
    // Bits 0-1 layer code (3 Layer I, 2 Layer II, 1 Layer III), bit 2 a CRC
    // follows, bits 3-4 sampling_frequency, bits 5-6 mode.
    uint8_t Coding = 0;
    // Bits 0-1 mode_extension, bits 2-3 copyright and original, bit 4 padding.
    uint8_t Extension = 0;
    uint8_t BitRateIndex = 0;  // bits 0-3
};
static_assert(sizeof(MPEGAudioHeader) == 4);

// False for a null pointer, n < 4, or a header that is not MPEG-1 with a
// layer, a bit rate index 1..14, a sampling code 0..2 and an emphasis other
// than 2. (Free format and MPEG-2 low sampling rates are refused.)
bool ParseMPEGAudioHeader(MPEGAudioHeader* out, const uint8_t* data, uint32_t n);

// Each false when the record was not parsed.
bool GetAudioSampleRate(const MPEGAudioHeader& h, uint32_t* hz);
bool GetAudioLayer(const MPEGAudioHeader& h, uint32_t* layer);  // 1-3
// 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
bool GetChannelMode(const MPEGAudioHeader& h, uint32_t* mode);
bool GetModeExtension(const MPEGAudioHeader& h, uint32_t* modeExtension);
bool GetCRCProtected(const MPEGAudioHeader& h, bool* protectedByCrc);
bool GetPadding(const MPEGAudioHeader& h, bool* padding);
// bit/s; free format answers the marker 1.
bool GetAudioBitRate(const MPEGAudioHeader& h, uint32_t* bitRate);
// The frame's bytes, its padding slot included; false for free format.
bool GetAudioFrameBytes(const MPEGAudioHeader& h, uint32_t* bytes);
bool GetAudioFrameBytesChecked(const MPEGAudioHeader& h, uint32_t* bytes);

uint32_t GetSamplesPerFrame(const MPEGAudioHeader& h);  // 384, 1152 or 0
double GetAudioFrameDurationMs(const MPEGAudioHeader& h);
uint64_t GetAudioFrameDuration27MHz(const MPEGAudioHeader& h);  // rounded
uint64_t GetAudioFrameDuration90kHz(const MPEGAudioHeader& h);

// Equal layer, sampling rate, mode and bit rate.
bool IsSameAudioFormat(const MPEGAudioHeader& a, const MPEGAudioHeader& b);
// Equal layer, sampling rate and bit rate; modes equal or both not single
// channel.
bool IsCompatibleAudioFormat(const MPEGAudioHeader& a, const MPEGAudioHeader& b);

// A stereo Layer II header for one of the Layer II rates and 44,100, 48,000
// or 32,000 Hz; false for another rate or n < 4.
bool BuildMPEGAudioHeader(uint8_t* out, uint32_t n, uint32_t bitRate, bool withCRC,
                          uint32_t sampleRate);

const char* ChannelModeName(uint32_t mode);

// A newly allocated text, each item ending with the separator; null without
// memory.
BSTR DumpMPEGAudioHeader(const MPEGAudioHeader& h, const char16_t* separator);

}  // namespace NS_ParseTS3

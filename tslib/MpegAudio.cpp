/*
 * Reads the four-byte header of an MPEG-1 audio frame into a packed record and derives rates,
 * frame sizes and durations from it; it can also build a Layer II header. ParseMPEGAudioHeader
 * must succeed first, because it sets Parsed, which the getters test before they touch a field.
 * The getters return false for a value that is not available and accept a null output to ask only
 * whether it is. Size and duration functions are layered on these getters, so an unparsed record
 * ends in false or 0.
 */
#include "tslib/MpegAudio.h"

#include <string>

#include "tslib/TSText.h"

namespace NS_ParseTS3 {

namespace {

// Indexed by the coded sampling_frequency; code 3 is reserved and has no entry.
constexpr uint32_t kSampleRates[3] = {44100, 48000, 32000};

// kbit/s by layer number (1-3) and bitrate_index; index 0 (free format) is
// the marker 1, index 15 none.
constexpr uint32_t kBitRates[3][16] = {
    {1, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {1, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {1, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
};

// Coding packs the layer code in bits 0-1, the CRC flag in bit 2, the sampling code in bits 3-4
// and the mode in bits 5-6. The layer code counts backwards: 3 is Layer I, 1 is Layer III.
uint32_t LayerCode(const MPEGAudioHeader& h) { return h.Coding & 3; }
uint32_t SamplingCode(const MPEGAudioHeader& h) { return (h.Coding >> 3) & 3; }
uint32_t ModeCode(const MPEGAudioHeader& h) { return (h.Coding >> 5) & 3; }

}  // namespace

bool ParseMPEGAudioHeader(MPEGAudioHeader* out, const uint8_t* data, uint32_t n) {
    if (!out || !data || n < 4) return false;
    // Twelve sync bits and the ID bit, which is 1 for MPEG-1; MPEG-2 low sampling rates are
    // refused.
    if (data[0] != 0xFF || (data[1] >> 3) != 0x1F) return false;  // sync and MPEG-1
    const uint32_t layer = (data[1] >> 1) & 3;
    const uint32_t bitRateIndex = data[2] >> 4;
    const uint32_t sampling = (data[2] >> 2) & 3;
    const uint32_t emphasis = data[3] & 3;
    // Refuses the reserved layer, sampling and emphasis codes, the forbidden bit rate index 15 and
    // also free format (index 0), whose frame size cannot be computed from the header. Nothing has
    // been written to the record yet, so a failed parse leaves it as it was.
    if (layer == 0 || bitRateIndex == 15 || bitRateIndex == 0 || sampling == 3 || emphasis == 2) {
        return false;
    }
    const uint32_t crc = (data[1] & 1) ? 0 : 1;  // protection_bit 0: a CRC follows
    const uint32_t mode = data[3] >> 6;
    out->Parsed = 1;
    // FF FD E4 04 gives layer code 2, no CRC, sampling code 1 and mode 0, so Coding is 0x0A.
    out->Coding = uint8_t(layer | crc << 2 | sampling << 3 | mode << 5);
    out->Extension = uint8_t(((data[3] >> 4) & 3) | ((data[3] >> 3) & 1) << 2 |
                             ((data[3] >> 2) & 1) << 3 | ((data[2] >> 1) & 1) << 4);
    out->BitRateIndex = uint8_t(bitRateIndex);
    return true;
}

bool GetAudioSampleRate(const MPEGAudioHeader& h, uint32_t* hz) {
    if (h.Parsed != 1 || SamplingCode(h) > 2) return false;
    if (hz) *hz = kSampleRates[SamplingCode(h)];
    return true;
}

bool GetAudioLayer(const MPEGAudioHeader& h, uint32_t* layer) {
    if (h.Parsed != 1 || LayerCode(h) == 0) return false;
    // Converts the code to the layer number: code 2 gives Layer II.
    if (layer) *layer = 4 - LayerCode(h);
    return true;
}

bool GetChannelMode(const MPEGAudioHeader& h, uint32_t* mode) {
    if (h.Parsed != 1) return false;
    if (mode) *mode = ModeCode(h);
    return true;
}

bool GetModeExtension(const MPEGAudioHeader& h, uint32_t* modeExtension) {
    if (h.Parsed != 1) return false;
    if (modeExtension) *modeExtension = h.Extension & 3;
    return true;
}

bool GetCRCProtected(const MPEGAudioHeader& h, bool* protectedByCrc) {
    if (h.Parsed != 1) return false;
    if (protectedByCrc) *protectedByCrc = (h.Coding >> 2) & 1;
    return true;
}

bool GetPadding(const MPEGAudioHeader& h, bool* padding) {
    if (h.Parsed != 1) return false;
    if (padding) *padding = (h.Extension >> 4) & 1;
    return true;
}

bool GetAudioBitRate(const MPEGAudioHeader& h, uint32_t* bitRate) {
    uint32_t layer = 0;
    if (!GetAudioLayer(h, &layer) || h.BitRateIndex > 15) return false;
    const uint32_t kbits = kBitRates[layer - 1][h.BitRateIndex];
    if (kbits == 0) return false;
    // The free format marker is passed on as 1 rather than 1000, so that GetAudioFrameBytes can
    // recognise and refuse it.
    if (bitRate) *bitRate = kbits == 1 ? 1 : kbits * 1000;
    return true;
}

bool GetAudioFrameBytes(const MPEGAudioHeader& h, uint32_t* bytes) {
    uint32_t layer = 0, rate = 0, bitRate = 0;
    bool padding = false;
    if (!GetAudioLayer(h, &layer) || !GetAudioSampleRate(h, &rate) ||
        !GetAudioBitRate(h, &bitRate) || !GetPadding(h, &padding) || bitRate < 2) {
        return false;
    }
    // The padding slot (4 bytes in Layer I, 1 byte otherwise) belongs to the
    // frame: 44.1 kHz streams pad every few frames.
    const uint32_t slot = padding ? 1 : 0;
    const uint32_t length =
        layer == 1 ? (bitRate * 12 / rate + slot) * 4 : bitRate * 144 / rate + slot;
    if (bytes) *bytes = length;
    return true;
}

bool GetAudioFrameBytesChecked(const MPEGAudioHeader& h, uint32_t* bytes) {
    // The CRC query with a null output only tests that the header was parsed; frames without a CRC
    // pass too.
    return GetCRCProtected(h, nullptr) && GetAudioFrameBytes(h, bytes);
}

uint32_t GetSamplesPerFrame(const MPEGAudioHeader& h) {
    uint32_t layer = 0;
    if (!GetAudioLayer(h, &layer)) return 0;
    return layer == 1 ? 384 : 1152;
}

double GetAudioFrameDurationMs(const MPEGAudioHeader& h) {
    uint32_t rate = 0;
    if (!GetAudioSampleRate(h, &rate) || rate == 0) return 0.0;
    return GetSamplesPerFrame(h) * (1000.0 / rate);
}

uint64_t GetAudioFrameDuration27MHz(const MPEGAudioHeader& h) {
    return uint64_t(GetAudioFrameDurationMs(h) * 27000.0 + 0.5);
}

uint64_t GetAudioFrameDuration90kHz(const MPEGAudioHeader& h) {
    return uint64_t(GetAudioFrameDurationMs(h) * 90.0 + 0.5);
}

// CRC, padding and mode extension may differ, as they can change from frame to frame within one
// stream.
bool IsSameAudioFormat(const MPEGAudioHeader& a, const MPEGAudioHeader& b) {
    return a.Parsed == 1 && b.Parsed == 1 && LayerCode(a) == LayerCode(b) &&
           SamplingCode(a) == SamplingCode(b) && ModeCode(a) == ModeCode(b) &&
           a.BitRateIndex == b.BitRateIndex;
}

bool IsCompatibleAudioFormat(const MPEGAudioHeader& a, const MPEGAudioHeader& b) {
    constexpr uint32_t kSingleChannel = 3;
    if (a.Parsed != 1 || b.Parsed != 1 || LayerCode(a) != LayerCode(b) ||
        SamplingCode(a) != SamplingCode(b) || a.BitRateIndex != b.BitRateIndex) {
        return false;
    }
    // Stereo, joint stereo and dual channel all carry two channels and may replace one another;
    // mono matches only mono.
    return ModeCode(a) == ModeCode(b) ||
           (ModeCode(a) != kSingleChannel && ModeCode(b) != kSingleChannel);
}

bool BuildMPEGAudioHeader(uint8_t* out, uint32_t n, uint32_t bitRate, bool withCRC,
                          uint32_t sampleRate) {
    if (!out || n < 4) return false;
    uint32_t index = 0;
    // Starts at 1 to skip the free format marker. Row 1 holds the Layer II rates, and only an
    // exact match counts: 384000 gives index 14.
    for (uint32_t i = 1; i <= 14; ++i) {
        if (kBitRates[1][i] * 1000 == bitRate) index = i;
    }
    uint32_t sampling = 3;
    for (uint32_t i = 0; i < 3; ++i) {
        if (kSampleRates[i] == sampleRate) sampling = i;
    }
    if (index == 0 || sampling == 3) return false;
    out[0] = 0xFF;
    // Layer II in both cases; the lowest bit is protection_bit, which is 0 when a CRC follows.
    out[1] = withCRC ? 0xFC : 0xFD;
    // 384000 bit/s at 48 kHz gives 0xE4. The padding bit stays 0.
    out[2] = uint8_t(index << 4 | sampling << 2);
    out[3] = 0x04;  // stereo, original
    return true;
}

const char* ChannelModeName(uint32_t mode) {
    switch (mode) {
        case 0:
            return "Stereo";
        case 1:
            return "JointStereo";
        case 2:
            return "DualChannel";
        case 3:
            return "SingleChannel";
        default:
            return "invalid";
    }
}

BSTR DumpMPEGAudioHeader(const MPEGAudioHeader& h, const char16_t* separator) {
    const std::string sep = SeparatorText(separator);
    const char* s = sep.c_str();
    // The getters leave these values alone when they fail, so an unparsed header prints zeros, and
    // mode 4 reads "invalid".
    uint32_t layer = 0, rate = 0, mode = 4, bitRate = 0;
    bool crc = false;
    GetAudioLayer(h, &layer);
    GetAudioSampleRate(h, &rate);
    GetChannelMode(h, &mode);
    GetAudioBitRate(h, &bitRate);
    GetCRCProtected(h, &crc);
    BstrText text;
    text.Item("MPEG-I Layer %u%s", layer, s);
    // No separator here, because the channel mode completes the item, as in "44.1kHz Stereo".
    text.Item("%gkHz", rate / 1000.0);
    text.Item(" %s%s", ChannelModeName(mode), s);
    text.Item("Bitrate: %u bits/s (CRC=%s)%s", bitRate, crc ? "yes" : "no", s);
    return text.Allocate();
}

}  // namespace NS_ParseTS3

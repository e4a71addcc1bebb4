#pragma once

// Generated media of the engine stand-in: the pictures and the sound that the
// player hands to consumers, and the readers that tell a test which frame or
// which samples arrived.
//
// Pictures: a grid of 8 x 7 large flat cells over the active picture. The top
// row holds references (two bright, two dark, red, green, blue) and a field
// marker (bright on the lines of field one, dark on those of field two); the six
// other rows hold 48 bits: the source id (16), the frame (24) and a CRC-8 over
// both. Cells this large survive MPEG-2, DV and AVC coding, resizing, line
// doubling and RGB/YUV conversions; the reader thresholds each cell against the
// references, so it does not depend on levels.
//
// Sound: a sine tone per (source, channel) whose least significant bit carries
// a code of the source, the channel and the absolute sample index, so that a
// run of 128 exact samples tells where it came from (`LocateTone`).

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class AMediaDesc;

namespace qelsim {

// How a frame buffer holds a picture.
//
// Pixel formats (memory order of the components):
//   'BGRA'  B, G, R, A
//   'R888'  B, G, R, A as well: the engine's 32-bit RGB. The AVI export writes
//           it into a 32-bit DIB unchanged and the QuickTime export reverses
//           each pixel into A, R, G, B; both rely on this order.
//   'Y422'  Cb, Y0, Cr, Y1 for each pair of pixels (4:2:2, even widths only).
// Components of 8 bits are bytes; of 10 bits, 16-bit little-endian words with
// the value in the top bits (value << 6); of 16 bits (BGRA and R888 only),
// 16-bit little-endian words over the full range (an 8-bit level v as v x 257). Levels are video
// range: luma and RGB 16..235 at 8 bits (64..940 at 10), chroma centred on 128 (512); A is the
// depth's maximum.
//
// Fields: one field is a progressive frame of `height` lines. Two fields with
// the layout 'IFLD' are interleaved line by line (the top field on the even
// lines); with any other layout the buffer holds field one (height / 2 lines)
// and then field two. `fieldOneTopped`: field one (the first in time) is the
// top field. Each field has `blankTop` black lines above its picture and
// `blankBottom` below, so an interleaved frame has 2 x blankTop black lines at
// its top.
struct PictureLayout {
    uint32_t pixelFormat = 0;   // FourCC("BGRA"), FourCC("R888") or FourCC("Y422")
    int32_t componentBits = 8;  // 8, 10 or 16
    int32_t width = 0;          // pixels
    int32_t height = 0;         // lines of the whole buffer, blank lines included
    int32_t fieldCount = 1;     // 1 or 2
    uint32_t frameLayout = 0;   // FourCC("IFLD") or any other code
    int32_t blankTop = 0;       // per field
    int32_t blankBottom = 0;    // per field
    bool fieldOneTopped = true;
};

// Throws std::invalid_argument when the layout cannot hold a picture (unknown
// pixel format or depth, odd Y422 width, odd height with two fields, no picture
// lines left between the blank lines).
void CheckPictureLayout(const PictureLayout& layout);

size_t PictureBytesPerPixel(const PictureLayout& layout);  // BGRA/R888 4 or 8; Y422 2 or 4
size_t PictureRowBytes(const PictureLayout& layout);
size_t PictureBytes(const PictureLayout& layout);

// Lines of the active picture (both fields together, blank lines excluded).
int32_t PictureActiveLines(const PictureLayout& layout);

// Where a buffer line comes from: its field (1 or 2) and its row in the active
// picture (top to bottom, both fields interleaved), or -1 on a blank line.
struct PictureLine {
    int32_t field;
    int32_t pictureRow;
};
PictureLine PictureLineOf(const PictureLayout& layout, int32_t line);

struct PictureTag {
    uint32_t sourceId;
    int64_t frame;
    friend bool operator==(const PictureTag&, const PictureTag&) = default;
};

constexpr uint32_t kMaxPictureSourceId = 0xFFFF;
constexpr int64_t kMaxPictureFrame = 0xFFFFFF;

// Draws frame `frame` of source `sourceId` into `out` (PictureBytes(layout)
// bytes). Throws std::out_of_range for an id or frame beyond the limits above.
void RenderPicture(uint32_t sourceId, int64_t frame, const PictureLayout& layout, uint8_t* out);

// Video black in every line of the layout.
void RenderBlack(const PictureLayout& layout, uint8_t* out);

// The tag drawn in an uncompressed picture of that layout; nullopt when the
// picture carries none (black, damaged, another picture).
std::optional<PictureTag> ReadPictureTag(const uint8_t* picture, const PictureLayout& layout);

// An 8-bit luma plane, for pictures decoded from files.
struct LumaPlane {
    const uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t stride = 0;  // bytes from one line to the next
};

// The tag drawn in lines [activeTop, activeTop + activeHeight) of a decoded
// picture (activeHeight -1: to the bottom). A file that keeps the blank lines
// (D-10 keeps the VBI) is read with the active picture's lines only.
std::optional<PictureTag> ReadPictureTag(const LumaPlane& luma, int32_t activeTop = 0,
                                         int32_t activeHeight = -1);

// Sound. Samples are signed little-endian PCM of 2, 3 or 4 bytes, full scale for
// that size; the tone is at a quarter of full scale.

// 250 Hz x (channel + 1) + 31.25 Hz x (sourceId % 8).
double ToneFrequency(uint32_t sourceId, int32_t channel);

// Sample `index` (absolute, from 0) of a channel, as a signed value of
// bytesPerSample x 8 bits. Throws std::out_of_range for a negative index or a
// channel outside 0..255, std::invalid_argument for a size or rate it cannot make.
int32_t ToneSample(uint32_t sourceId, int32_t channel, int64_t index, int32_t sampleRate,
                   int32_t bytesPerSample);

// `count` samples of one channel from sample `first` into `out`
// (count x bytesPerSample bytes).
void RenderAudio(uint32_t sourceId, int32_t channel, int64_t first, int32_t count,
                 int32_t sampleRate, int32_t bytesPerSample, uint8_t* out);

struct ToneOrigin {
    uint32_t sourceId;
    int32_t channel;
    int64_t first;  // absolute index of samples[0]
    friend bool operator==(const ToneOrigin&, const ToneOrigin&) = default;
};

// Where `count` samples (signed values of bytesPerSample x 8 bits) come from:
// nullopt unless every one of them is exactly the tone sample of one source and
// channel at consecutive indexes. Needs at least 128 samples.
std::optional<ToneOrigin> LocateTone(const int32_t* samples, size_t count, int32_t sampleRate,
                                     int32_t bytesPerSample);

// --- the media of a descriptor ----------------------------------------------------
// The stand-in's state of a file mob's media descriptor (engine/AMediaDesc.h).
// A null descriptor reads as source 0, offline, no proxy.

// The id the media is rendered from: unique per descriptor (counted from 1
// again at every reset) unless set.
uint32_t GetSourceId(const AMediaDesc* media);
void SetSourceId(AMediaDesc* media, uint32_t id);

// Offline media play as black and silence (reset: online).
bool IsOnline(const AMediaDesc* media);
void SetOnline(AMediaDesc* media, bool online);
// Only a proxy (low-resolution) form of the media is at hand; it plays.
bool IsProxyOnly(const AMediaDesc* media);
void SetProxyOnly(AMediaDesc* media, bool proxyOnly);

// Data media: the frame's ANC element (a KL-wrapped 436M element); a frame
// without one of its own gives the tag element of the source id and frame
// (MakeANCTagElement, qelsim/Anc.h).
void SetANCElement(AMediaDesc* media, int32_t frame, std::vector<uint8_t> element);
std::vector<uint8_t> GetANCElement(const AMediaDesc* media, int32_t frame);

}  // namespace qelsim

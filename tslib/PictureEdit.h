#pragma once

// Small in-place editors of MPEG-2 video access units (frame_rate_code,
// progressive_sequence, the flags of the picture coding extension), the
// display duration of a picture, display and decode order from a string of
// picture types, and the sorting and text helpers the stream rewriters use.

#include <cstdarg>
#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/Mpeg2Video.h"

namespace NS_ParseTS3 {

// The sequence header at seq (00 00 01 B3, n >= 8) gets the code (0-15) in
// the low nibble of byte 7. E_POINTER, E_INVALIDARG (short or code above 15),
// E_FAIL (another start code).
HRESULT SetFrameRateCode(uint8_t* seq, uint32_t n, uint32_t code);
// progressive_sequence of the sequence extension that directly follows the
// sequence header at seq; E_FAIL when none does.
HRESULT SetProgressiveSequence(uint8_t* seq, uint32_t n, bool on);

// The first extension start code in data when it is a picture coding
// extension with 8 bytes from it; null otherwise (no later extension is
// looked for). remaining: the bytes from it to the end.
uint8_t* FindPictureCodingExtension(uint8_t* data, uint32_t n, uint32_t* remaining);

// PatchPictureCodingExtension flag values: clear, set, anything else keeps.
inline constexpr uint8_t kFlagClear = 0;
inline constexpr uint8_t kFlagSet = 1;
inline constexpr uint8_t kFlagKeep = 0xFF;
// flags: top_field_first, repeat_first_field, progressive_frame,
// frame_pred_frame_dct. E_POINTER, E_INVALIDARG (n < 9).
HRESULT PatchPictureCodingExtension(uint8_t* extension, uint32_t n, const uint8_t flags[4]);

// How long the picture is shown, in 27 MHz ticks (all ones with no frame
// period) and in 100 ns units.
uint64_t PictureDuration27MHz(const MPEG2SequenceInfo& sequence, const MPEG2PictureInfo& picture);
uint64_t PictureDuration100ns(const MPEG2SequenceInfo& sequence, const MPEG2PictureInfo& picture);

// Display numbers of pictures in decode order ("IBBPBB" gives 2 0 1 5 3 4).
HRESULT DisplayIndexFromTypes(const char* types, uint32_t* out, uint32_t capacity);
// The decode position of the picture shown d-th.
HRESULT DecodeIndexFromDisplay(const char* types, uint32_t d, uint32_t* out);
// The B pictures between the opening I picture and the first P picture.
HRESULT BPicturesAfterI(const char* types, uint32_t* out);

// Exchanges n bytes of a and b.
void SwapBytes(void* a, void* b, uint32_t n);
// Selection sort in place; compare answers < 0, 0, > 0.
void SortRecords(void* array, uint32_t count, uint32_t size, void* context,
                 int32_t (*compare)(void* context, const void* a, const void* b));

// Formats at buffer + offset; newOffset: the end of the text, or the last
// byte (the terminator) when it was cut; with no buffer or no room it stays
// at offset. Answers the length the text needs.
int32_t FormatAppend(char* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                     const char* format, ...) __attribute__((format(printf, 5, 6)));

}  // namespace NS_ParseTS3

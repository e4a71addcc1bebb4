#pragma once

// The engine's field helpers for uncompressed frames. Rows are
// width x bytesPerPixel x unitsPerPixel bytes (bitsPerPixel / 8 x width for
// CheckAndChangeFieldOrder); invalid arguments raise the XError
// "CORE_INVALID_VALUE" and leave the destination untouched.

#include <cstdint>

// Interleaves a frame held as two fields one after the other (field one, the
// first in time, in the first height / 2 lines, then field two) into dst,
// leaving out the topLines black lines above and the bottomLines below the
// picture of each field: dst gets height - 2 x (topLines + bottomLines) lines.
// With fieldOneTopped field one's lines become the even lines of dst,
// otherwise the odd ones. The fields are interleaved whatever their
// fieldAlignment (the engine's attribute of how they sit spatially).
void GenericMakeFrameFrom2Fields(const char* src, char* dst, int32_t width, int32_t height,
                                 uint8_t fieldOneTopped, int32_t bytesPerPixel,
                                 int32_t unitsPerPixel, int32_t fieldAlignment, int16_t topLines,
                                 int16_t bottomLines);

// Puts an interleaved frame, in place, into the wanted field order: when the
// frame's field one is not where wantFieldOneTopped says, every even line is
// exchanged with the odd line below it (a last unpaired line stays).
void CheckAndChangeFieldOrder(uint8_t frameIsFieldOneTopped, uint8_t wantFieldOneTopped,
                              char* frame, int32_t rows, int32_t width, int32_t bitsPerPixel);

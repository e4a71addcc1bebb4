// The engine's field helpers.

#include "engine/FieldUtils.h"

#include <cstring>
#include <vector>

#include "core/XError.h"

namespace {

// Rearranges interlaced rasters in memory: one function weaves two stored fields into a frame, the
// other swaps neighbouring rows of a frame to change which field is on top. Both check their
// arguments first and report a bad one through a shared helper that does not return, so the
// copying code below the checks can rely on them. They share no state.
[[noreturn]] void Invalid(const char* method, const char* value) {
    +XError("CORE_INVALID_VALUE").AddParam("str methodName", method).AddParam("str valName", value);
}

}  // namespace

void GenericMakeFrameFrom2Fields(const char* src, char* dst, int32_t width, int32_t height,
                                 uint8_t fieldOneTopped, int32_t bytesPerPixel,
                                 int32_t unitsPerPixel, int32_t /*fieldAlignment*/,
                                 int16_t topLines, int16_t bottomLines) {
    constexpr const char* kMethod = "GenericMakeFrameFrom2Fields";
    if (!src || !dst) Invalid(kMethod, "buffer");
    if (width <= 0 || bytesPerPixel <= 0 || unitsPerPixel <= 0) Invalid(kMethod, "width");
    if (height <= 0 || height % 2 != 0) Invalid(kMethod, "height");
    const int32_t fieldLines = height / 2;
    // Blank lines are dropped from each field, not from the frame: height 486 with topLines 2 and
    // bottomLines 1 keeps 243 - 2 - 1 = 240 lines per field and writes 480 rows.
    const int32_t kept = fieldLines - topLines - bottomLines;
    if (topLines < 0 || bottomLines < 0 || kept <= 0) Invalid(kMethod, "blank lines");

    const size_t row = size_t(width) * size_t(bytesPerPixel) * size_t(unitsPerPixel);
    const char* fieldOne = src + size_t(topLines) * row;
    // Field two starts fieldLines rows into src, and its own blank top lines are skipped as well.
    const char* fieldTwo = src + (size_t(fieldLines) + size_t(topLines)) * row;
    const char* top = fieldOneTopped ? fieldOne : fieldTwo;
    const char* bottom = fieldOneTopped ? fieldTwo : fieldOne;
    for (int32_t line = 0; line < kept; ++line) {
        std::memcpy(dst + size_t(2 * line) * row, top + size_t(line) * row, row);
        std::memcpy(dst + size_t(2 * line + 1) * row, bottom + size_t(line) * row, row);
    }
}

void CheckAndChangeFieldOrder(uint8_t frameIsFieldOneTopped, uint8_t wantFieldOneTopped,
                              char* frame, int32_t rows, int32_t width, int32_t bitsPerPixel) {
    constexpr const char* kMethod = "CheckAndChangeFieldOrder";
    if (!frame) Invalid(kMethod, "frame");
    if (rows < 0 || width <= 0 || bitsPerPixel <= 0 || bitsPerPixel % 8 != 0) {
        Invalid(kMethod, "raster");
    }
    // Any nonzero flag counts as true, so 1 and 2 mean the same order and leave the frame alone.
    if ((frameIsFieldOneTopped != 0) == (wantFieldOneTopped != 0)) return;
    const size_t row = size_t(width) * size_t(bitsPerPixel / 8);
    std::vector<char> line(row);
    // With an odd row count the last row has no partner and stays where it is.
    for (int32_t y = 0; y + 1 < rows; y += 2) {
        char* even = frame + size_t(y) * row;
        char* odd = even + row;
        std::memcpy(line.data(), even, row);
        std::memcpy(even, odd, row);
        std::memcpy(odd, line.data(), row);
    }
}

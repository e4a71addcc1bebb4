// The generated picture: layout arithmetic, drawing in every pixel format and
// reading the tag back.

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FourCC.h"
#include "qelsim/Media.h"

namespace qelsim {
namespace {

// Draws a test picture that carries its source id and frame number as a grid of bright and dark
// cells, and reads them back. RenderPicture turns the tag into cell colours, PictureLineOf tells
// which picture row and field each buffer line holds, and RowWriter stores the colours in the
// pixel format. ReadPictureTag uses the same line mapping to collect luma, averages each cell and
// decides its bit against the reference row. Drawing and reading share the grid, PayloadBits and
// PictureLineOf, so a change there alters both. Both rely on CheckPictureLayout having accepted
// the layout.
constexpr uint32_t kBGRA = FourCC("BGRA");
constexpr uint32_t kR888 = FourCC("R888");
constexpr uint32_t kY422 = FourCC("Y422");
constexpr uint32_t kIFLD = FourCC("IFLD");

// One reference row and six payload rows of 8 cells give 48 bits: 16 of source id, 24 of frame and
// 8 of CRC.
constexpr int kColumns = 8;
constexpr int kRows = 7;
constexpr int kSourceBits = 16;
constexpr int kFrameBits = 24;

// Colours at 8 bits, video range; YCbCr by BT.601 (the reader only uses the
// grey cells, so the matrix of a later conversion does not matter).
struct Colour {
    // Each colour is held in both forms, so writing a row needs no colour conversion.
    uint8_t r, g, b, y, cb, cr;
};
// The first five values index kPalette, so both must keep the same order. kFieldMarker has no
// palette entry and must be replaced before the lookup, as RenderPicture does.
enum ColourId { kBright, kDark, kRed, kGreen, kBlue, kFieldMarker };
constexpr std::array<Colour, 5> kPalette{{
    {235, 235, 235, 235, 128, 128},  // bright
    {16, 16, 16, 16, 128, 128},      // dark
    {235, 16, 16, 81, 90, 240},      // red
    {16, 235, 16, 145, 54, 34},      // green
    {16, 16, 235, 41, 240, 110},     // blue
}};
constexpr Colour kBlack = kPalette[kDark];

// The top row of the grid.
constexpr std::array<ColourId, kColumns> kReferenceRow{kBright, kDark,        kRed,  kGreen,
                                                       kBlue,   kFieldMarker, kDark, kBright};

// Polynomial 0x07, most significant bit first, starting from 0: the single byte 0x01 is shifted up
// to 0x80 and then yields 0x07. All-zero input yields 0.
uint8_t Crc8(const uint8_t* data, size_t size) {
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x07) : uint8_t(crc << 1);
        }
    }
    return crc;
}

// The 48 payload bits, most significant first: source id, frame, CRC-8.
uint64_t PayloadBits(uint32_t sourceId, int64_t frame) {
    // The casts keep the low 16 and 24 bits, whereas the shifts below do not mask. Callers must
    // therefore pass values in range, or the id and frame would run into each other's bits.
    const uint8_t bytes[5] = {uint8_t(sourceId >> 8), uint8_t(sourceId), uint8_t(frame >> 16),
                              uint8_t(frame >> 8), uint8_t(frame)};
    return (uint64_t(sourceId) << 32) | (uint64_t(frame) << 8) | Crc8(bytes, sizeof bytes);
}

// The cells' colours of one picture.
struct CellColours {
    std::array<ColourId, kColumns * kRows> cells;
};

CellColours MakeCells(uint32_t sourceId, int64_t frame) {
    CellColours c{};
    std::copy(kReferenceRow.begin(), kReferenceRow.end(), c.cells.begin());
    const uint64_t bits = PayloadBits(sourceId, frame);
    constexpr int kPayload = kColumns * (kRows - 1);
    for (int i = 0; i < kPayload; ++i) {
        // Cell i takes bit 47 - i, so the top bit of the source id is the first cell under the
        // reference row and the lowest CRC bit is the last cell.
        const bool one = (bits >> (kPayload - 1 - i)) & 1;
        c.cells[kColumns + i] = one ? kBright : kDark;
    }
    return c;
}

int32_t FieldLines(const PictureLayout& l) { return l.fieldCount == 2 ? l.height / 2 : l.height; }

// Writes one pixel-format row from per-pixel colours.
class RowWriter {
public:
    // Keeps a reference, so the layout must outlive the writer.
    explicit RowWriter(const PictureLayout& l) : m_layout(l) {}

    void Write(const Colour* const* pixels, uint8_t* out) const {
        // Tested before the pixel format because 16-bit output is RGB only; CheckPictureLayout
        // rejects 16-bit Y422.
        if (m_layout.componentBits == 16) return Write16(pixels, out);
        const bool ten = m_layout.componentBits == 10;
        if (m_layout.pixelFormat == kY422) {
            // Steps by pixel pairs and reads x + 1, which is why Y422 needs an even width. The
            // pair's chroma comes from its left pixel, so a cell edge inside a pair gets the left
            // cell's chroma.
            for (int32_t x = 0; x < m_layout.width; x += 2) {
                const Colour& a = *pixels[x];
                const Colour& b = *pixels[x + 1];
                out = Put(out, a.cb, ten);
                out = Put(out, a.y, ten);
                out = Put(out, a.cr, ten);
                out = Put(out, b.y, ten);
            }
            return;
        }
        for (int32_t x = 0; x < m_layout.width; ++x) {
            const Colour& c = *pixels[x];
            // Both RGB formats are stored as B, G, R and a fourth component at its maximum.
            out = Put(out, c.b, ten);
            out = Put(out, c.g, ten);
            out = Put(out, c.r, ten);
            out = PutMax(out, ten);
        }
    }

private:
    void Write16(const Colour* const* pixels, uint8_t* out) const {
        for (int32_t x = 0; x < m_layout.width; ++x) {
            const Colour& c = *pixels[x];
            out = Put16(out, c.b);
            out = Put16(out, c.g);
            out = Put16(out, c.r);
            out = Put16(out, 0xFF);
        }
    }
    static uint8_t* Put(uint8_t* out, uint8_t v8, bool ten) {
        if (!ten) {
            *out = v8;
            return out + 1;
        }
        // The 10-bit value sits in the upper bits of a little-endian word: 235 becomes 940, then
        // 940 << 6 = 0xEB00.
        const uint16_t w = uint16_t((v8 * 4) << 6);
        out[0] = uint8_t(w);
        out[1] = uint8_t(w >> 8);
        return out + 2;
    }
    // 16-bit components: the 8-bit value scaled to the word's full range.
    static uint8_t* Put16(uint8_t* out, uint8_t v8) {
        // Multiplying by 257 repeats the byte: 235 becomes 0xEBEB and 255 becomes 0xFFFF.
        const uint16_t w = uint16_t(v8 * 257);
        out[0] = uint8_t(w);
        out[1] = uint8_t(w >> 8);
        return out + 2;
    }
    static uint8_t* PutMax(uint8_t* out, bool ten) {
        if (!ten) {
            *out = 0xFF;
            return out + 1;
        }
        // Little-endian 0xFFC0, which is 1023 << 6, the 10-bit maximum in the same alignment as
        // Put.
        out[0] = 0xC0;
        out[1] = 0xFF;
        return out + 2;
    }

    const PictureLayout& m_layout;
};

// Luma of one pixel of a buffer line, at 8 bits.
uint8_t LumaAt(const PictureLayout& l, const uint8_t* row, int32_t x) {
    const bool ten = l.componentBits == 10;
    auto component = [&](size_t index) -> int {
        // The high byte of the little-endian word; it returns exactly the value that Put16 was
        // given.
        if (l.componentBits == 16) return row[2 * index + 1];
        if (!ten) return row[index];
        const int w = row[2 * index] | (row[2 * index + 1] << 8);
        // Undoes Put: 0xEB00 >> 6 is 940, and 940 / 4 is 235.
        return (w >> 6) / 4;
    };
    if (l.pixelFormat == kY422) {
        // Components run Cb, Y, Cr, Y, so luma is at the odd positions: pixel 3 reads component 7.
        return uint8_t(component(size_t(x) * 2 + 1));
    }
    const size_t p = size_t(x) * 4;
    const int b = component(p), g = component(p + 1), r = component(p + 2);
    // The weights add up to 256, so a grey comes back unchanged: (235 * 256 + 128) >> 8 is 235.
    return uint8_t((r * 77 + g * 150 + b * 29 + 128) >> 8);
}

int32_t CellEdge(int32_t index, int32_t cells, int32_t extent) {
    // Neighbouring cells share an edge, so rounding leaves no gap or overlap: 8 cells over 100
    // pixels begin at 0, 12, 25, 37 and so on. Passing index == cells gives the extent itself.
    return int32_t(int64_t(index) * extent / cells);
}

}  // namespace

void CheckPictureLayout(const PictureLayout& l) {
    auto fail = [](const std::string& what) {
        throw std::invalid_argument("PictureLayout: " + what);
    };
    if (l.pixelFormat != kBGRA && l.pixelFormat != kR888 && l.pixelFormat != kY422) {
        fail("unknown pixel format");
    }
    if (l.componentBits != 8 && l.componentBits != 10 && l.componentBits != 16) {
        fail("component bits must be 8, 10 or 16");
    }
    if (l.componentBits == 16 && l.pixelFormat == kY422) fail("16 bits only for RGB");
    if (l.width <= 0 || l.height <= 0) fail("empty raster");
    if (l.pixelFormat == kY422 && l.width % 2 != 0) fail("Y422 needs an even width");
    if (l.fieldCount != 1 && l.fieldCount != 2) fail("field count must be 1 or 2");
    if (l.fieldCount == 2 && l.height % 2 != 0) fail("two fields need an even height");
    if (l.blankTop < 0 || l.blankBottom < 0) fail("negative blank lines");
    // Blank lines count per field, so each field must keep at least one picture line of its own.
    if (FieldLines(l) - l.blankTop - l.blankBottom < 1) fail("no picture lines");
}

size_t PictureBytesPerPixel(const PictureLayout& l) {
    // Y422 shares its chroma between two pixels, which averages two components per pixel. 10-bit
    // components take two bytes, like 16-bit ones.
    const size_t components = l.pixelFormat == kY422 ? 2 : 4;
    return components * (l.componentBits > 8 ? 2 : 1);
}

size_t PictureRowBytes(const PictureLayout& l) {
    // The layout may be unchecked here; a negative width gives 0 instead of wrapping to a huge
    // size_t.
    return PictureBytesPerPixel(l) * size_t(std::max(l.width, 0));
}

size_t PictureBytes(const PictureLayout& l) {
    return PictureRowBytes(l) * size_t(std::max(l.height, 0));
}

int32_t PictureActiveLines(const PictureLayout& l) {
    // With 608 lines, two fields and blankTop 16, this is (304 - 16) * 2 = 576.
    return (FieldLines(l) - l.blankTop - l.blankBottom) * l.fieldCount;
}

PictureLine PictureLineOf(const PictureLayout& l, int32_t line) {
    const int32_t fieldLines = FieldLines(l);
    const int32_t active = fieldLines - l.blankTop - l.blankBottom;
    if (l.fieldCount == 1) {
        const int32_t row = line - l.blankTop;
        return {1, (row >= 0 && row < active) ? row : -1};
    }
    int32_t parity;     // 0: the top field
    int32_t fieldLine;  // line within its field
    // Here the lines of the two fields alternate, starting with the top field. In the other branch
    // field one is stored whole, followed by field two.
    if (l.frameLayout == kIFLD) {
        parity = line % 2;
        fieldLine = line / 2;
    } else {
        const bool first = line < fieldLines;
        // Field one comes first in the buffer; it is the top field only if fieldOneTopped is set.
        parity = (first == l.fieldOneTopped) ? 0 : 1;
        fieldLine = first ? line : line - fieldLines;
    }
    const int32_t field = ((parity == 0) == l.fieldOneTopped) ? 1 : 2;
    const int32_t row = fieldLine - l.blankTop;
    return {field, (row >= 0 && row < active) ? 2 * row + parity : -1};
}

void RenderPicture(uint32_t sourceId, int64_t frame, const PictureLayout& l, uint8_t* out) {
    // Must come first: the buffer sizes and divisions below need a positive raster.
    CheckPictureLayout(l);
    if (sourceId > kMaxPictureSourceId) throw std::out_of_range("RenderPicture: source id");
    if (frame < 0 || frame > kMaxPictureFrame) throw std::out_of_range("RenderPicture: frame");

    const CellColours cells = MakeCells(sourceId, frame);
    const int32_t activeLines = PictureActiveLines(l);
    const size_t rowBytes = PictureRowBytes(l);
    const RowWriter writer(l);
    std::vector<const Colour*> pixels(size_t(l.width));
    std::vector<int32_t> columnOfPixel(size_t(l.width));
    for (int32_t x = 0; x < l.width; ++x) {
        // Rounding can place a cell edge one pixel away from CellEdge: at width 100, pixel 12 is
        // still column 0 although CellEdge puts column 1 there. The reader averages only the
        // middle of a cell, which keeps it off such edges.
        columnOfPixel[size_t(x)] = int32_t(int64_t(x) * kColumns / l.width);
    }
    for (int32_t line = 0; line < l.height; ++line) {
        const PictureLine source = PictureLineOf(l, line);
        if (source.pictureRow < 0) {
            std::fill(pixels.begin(), pixels.end(), &kBlack);
        } else {
            // pictureRow is below activeLines, so the result stays within 0 to 6.
            const int32_t cellRow = int32_t(int64_t(source.pictureRow) * kRows / activeLines);
            for (int32_t x = 0; x < l.width; ++x) {
                ColourId id = cells.cells[size_t(cellRow * kColumns + columnOfPixel[size_t(x)])];
                // The marker cell is bright in field one and dark in field two, so interlaced
                // lines alternate there. A single-field picture counts as field one and shows it
                // bright.
                if (id == kFieldMarker) id = source.field == 1 ? kBright : kDark;
                pixels[size_t(x)] = &kPalette[size_t(id)];
            }
        }
        writer.Write(pixels.data(), out + size_t(line) * rowBytes);
    }
}

void RenderBlack(const PictureLayout& l, uint8_t* out) {
    CheckPictureLayout(l);
    // The reference cells of such a picture all read the same, so ReadPictureTag finds no contrast
    // and returns nullopt.
    const std::vector<const Colour*> pixels(size_t(l.width), &kBlack);
    const RowWriter writer(l);
    const size_t rowBytes = PictureRowBytes(l);
    for (int32_t line = 0; line < l.height; ++line) {
        writer.Write(pixels.data(), out + size_t(line) * rowBytes);
    }
}

std::optional<PictureTag> ReadPictureTag(const uint8_t* picture, const PictureLayout& l) {
    CheckPictureLayout(l);
    // The active picture's luma, rows in picture order.
    const int32_t activeLines = PictureActiveLines(l);
    std::vector<uint8_t> luma(size_t(l.width) * size_t(activeLines));
    const size_t rowBytes = PictureRowBytes(l);
    for (int32_t line = 0; line < l.height; ++line) {
        // The mapping gives each active row exactly one buffer line, so the plane is filled
        // completely.
        const int32_t row = PictureLineOf(l, line).pictureRow;
        if (row < 0) continue;
        const uint8_t* src = picture + size_t(line) * rowBytes;
        for (int32_t x = 0; x < l.width; ++x) {
            luma[size_t(row) * size_t(l.width) + size_t(x)] = LumaAt(l, src, x);
        }
    }
    return ReadPictureTag(LumaPlane{luma.data(), l.width, activeLines, l.width});
}

std::optional<PictureTag> ReadPictureTag(const LumaPlane& p, int32_t activeTop,
                                         int32_t activeHeight) {
    // A negative height means everything from activeTop down to the bottom of the plane.
    if (activeHeight < 0) activeHeight = p.height - activeTop;
    if (!p.data || activeTop < 0 || activeTop + activeHeight > p.height || p.width < kColumns ||
        activeHeight < kRows) {
        return std::nullopt;
    }
    // Mean luma of the middle half of each cell (away from coding artefacts at
    // the cell edges).
    std::array<double, kColumns * kRows> mean{};
    for (int cy = 0; cy < kRows; ++cy) {
        const int32_t y0 = CellEdge(cy, kRows, activeHeight),
                      y1 = CellEdge(cy + 1, kRows, activeHeight);
        const int32_t top = y0 + (y1 - y0) / 4, bottom = std::max(top + 1, y1 - (y1 - y0) / 4);
        for (int cx = 0; cx < kColumns; ++cx) {
            const int32_t x0 = CellEdge(cx, kColumns, p.width),
                          x1 = CellEdge(cx + 1, kColumns, p.width);
            const int32_t left = x0 + (x1 - x0) / 4, right = std::max(left + 1, x1 - (x1 - x0) / 4);
            uint64_t sum = 0;
            for (int32_t y = top; y < bottom; ++y) {
                const uint8_t* row = p.data + (activeTop + y) * p.stride;
                for (int32_t x = left; x < right; ++x) sum += row[x];
            }
            mean[size_t(cy * kColumns + cx)] =
                double(sum) / double((bottom - top) * (right - left));
        }
    }
    // Cells 0 and 7 are the bright ends of the reference row, 1 and 6 the dark cells beside them.
    // The colour and field marker cells between them are not used.
    const double bright = (mean[0] + mean[7]) / 2;
    const double dark = (mean[1] + mean[6]) / 2;
    if (bright - dark < 48) return std::nullopt;  // no grid here (black, grey, another picture)
    // Measured from this picture, so a change of level or range moves the threshold along with the
    // cells. Unaltered cells of 235 and 16 give 125.5.
    const double threshold = (bright + dark) / 2;

    uint64_t bits = 0;
    for (int i = kColumns; i < kColumns * kRows; ++i) {
        // Shifting in from the right makes the first payload cell bit 47, the order MakeCells
        // uses.
        bits = (bits << 1) | (mean[size_t(i)] > threshold ? 1 : 0);
    }
    const uint32_t sourceId = uint32_t(bits >> (kFrameBits + 8)) & 0xFFFF;
    const int64_t frame = int64_t(bits >> 8) & kMaxPictureFrame;
    static_assert(kSourceBits + kFrameBits + 8 == kColumns * (kRows - 1));
    // Rebuilding the word from the decoded id and frame recomputes the CRC, so a difference means
    // a misread cell. An all-dark payload passes as source 0, frame 0, because the CRC of zeros is
    // 0.
    if (PayloadBits(sourceId, frame) != bits) return std::nullopt;
    return PictureTag{sourceId, frame};
}

}  // namespace qelsim

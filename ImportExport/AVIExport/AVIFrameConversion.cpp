// AVIVideoStream::WriteFrame: one delivered frame (32 bits a pixel, rows from
// the top, one field or two) into the bottom-up bitmap of the AVI frame,
// compressed when a compressor is in use, checked against the size limit and
// written.

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Memory.h"
#include "core/XError.h"
#include "engine/FieldUtils.h"

#include "ImportExport/AVIExport/AVIFileLocator.h"
#include "ImportExport/common/ExportCommon.h"
#include "ImportExport/common/VideoExportStrategy.h"
#include "vfx/GrCCIR.h"

namespace {

// Compared with m_layout.code to tell how two fields lie in the delivered buffer. With this code
// the rows of the fields alternate, so one step within a field is two rows; with another code the
// rows of the first field are read one after the other.
constexpr uint32_t kInterleaved = 0x49464C44;  // 'IFLD'

// The bitmap is locked while a frame is built in it.
class DibLock {
public:
    // The lock lasts as long as the object, so an error raised while a frame is being built still
    // unlocks the bitmap. Copying is deleted because a copy would unlock it a second time.
    explicit DibLock(AVIDIB* dib) : mp_dib(dib), mp_pixels(AVI_LockDIB(dib)) {}
    ~DibLock() { AVI_UnlockDIB(mp_dib); }
    DibLock(const DibLock&) = delete;
    DibLock& operator=(const DibLock&) = delete;
    uint8_t* Pixels() const { return mp_pixels; }

private:
    AVIDIB* mp_dib;
    uint8_t* mp_pixels;
};

[[noreturn]] void BadGeometry(const char* what) {
    +XError("CORE_INVALID_VALUE").AddParam("str valName", what);
}

}  // namespace

// Reverses the row order in place by swapping pairs from the outside in. With 5 rows, 0 swaps with
// 4 and 1 with 3, and row 2 stays where it is.
void FlipRows(uint8_t* image, int32_t rows, int32_t rowBytes) {
    if (image == nullptr || rows < 2 || rowBytes <= 0) return;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    for (int32_t i = 0; i < rows / 2; ++i) {
        uint8_t* a = image + static_cast<ptrdiff_t>(i) * rowBytes;
        uint8_t* b = image + static_cast<ptrdiff_t>(rows - 1 - i) * rowBytes;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
}

// The buffer grows but never shrinks, and growing does not carry the old contents over. A pointer
// from an earlier call is dead once a larger size has been asked for.
uint8_t* AVIVideoStream::WorkBuffer(size_t bytes) {
    // A later play may deliver larger frames than the first.
    if (!mp_work || bytes > m_workBytes) {
        mp_work = {static_cast<uint8_t*>(NvNewPtr(bytes)), NvDisposePtr};
        m_workBytes = mp_work ? bytes : 0;
        if (!mp_work) +XError("CORE_MEM_ALLOC_FAILED").AddParam("uint64 bytes", uint64_t(bytes));
    }
    return mp_work.get();
}

const uint8_t* AVIVideoStream::SourceLine(const char* data, int32_t line) const {
    return reinterpret_cast<const uint8_t*>(data) +
           static_cast<ptrdiff_t>(line) * 4 * static_cast<ptrdiff_t>(m_width);
}

// Assembles the active lines top-down in the work buffer, fits them to the output raster without
// scaling, and turns the result over last.
void AVIVideoStream::Centre(char* data, uint8_t* dib) {
    const int32_t active = m_linesPerField - m_topLines - m_bottomLines;
    const size_t rowBytes = 4 * static_cast<size_t>(m_width);
    uint8_t* work = WorkBuffer(static_cast<size_t>(m_fieldCount) * active * rowBytes);
    if (m_fieldCount == 1) {
        std::memcpy(work, SourceLine(data, m_topLines), static_cast<size_t>(active) * rowBytes);
    } else if (m_bothFields) {
        MakeFrameFrom2Fields(reinterpret_cast<char*>(work), data, m_fieldCount * m_linesPerField,
                             m_width, 4, 1, AVI_GetFieldAlignment(), AVI_GetFrameIsFieldOneTopped(),
                             m_fieldOrder ? 0 : 1, m_layout, static_cast<int16_t>(m_topLines),
                             static_cast<int16_t>(m_bottomLines));
    } else {
        // Line doubling of the first field.
        const bool interleaved = m_layout.code == kInterleaved;
        for (int32_t i = 0; i < active; ++i) {
            const int32_t line = interleaved ? 2 * m_topLines + 2 * i : m_topLines + i;
            const uint8_t* src = SourceLine(data, line);
            std::memcpy(work + static_cast<size_t>(2 * i) * rowBytes, src, rowBytes);
            std::memcpy(work + static_cast<size_t>(2 * i + 1) * rowBytes, src, rowBytes);
        }
    }
    CenterCropOrPadImage(work, active * m_fieldCount, m_width, dib, m_outputHeight, m_outputWidth,
                         m_ccirLevels ? 16 : 0, 1);
    FlipRows(dib, m_outputHeight, 4 * m_outputWidth);
}

// Scales by picking the nearest earlier source line and pixel, without blending, and reads lines
// of the first field. It writes bottom-up itself, so no FlipRows follows.
void AVIVideoStream::Scale(const char* data, uint8_t* dib) const {
    const int32_t active = m_linesPerField - m_topLines - m_bottomLines;
    const bool interleaved = m_layout.code == kInterleaved;
    const int32_t h = m_outputHeight;
    const int32_t w = m_outputWidth;
    for (int32_t y = 0; y < h; ++y) {
        // A single output row or column takes the first source line or pixel.
        const int32_t r = h > 1 ? static_cast<int32_t>(int64_t(y) * (active - 1) / (h - 1)) : 0;
        // The ends map exactly: with 243 active lines and 486 output rows, y = 485 gives r = 242,
        // the last line, and y = 1 gives 0. The product is formed in 64 bits so that large rasters
        // do not overflow.
        const int32_t line = interleaved ? 2 * r + 2 * m_topLines : r + m_topLines;
        const uint8_t* src = SourceLine(data, line);
        uint8_t* dst = dib + static_cast<ptrdiff_t>(h - 1 - y) * 4 * w;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx =
                w > 1 ? static_cast<int32_t>(int64_t(x) * (m_width - 1) / (w - 1)) : 0;
            std::memcpy(dst + 4 * x, src + 4 * sx, 4);
        }
    }
}

// Leaves the picture in mp_dib and, with a compressor, its compressed bytes in m_lastCompressed.
// RepeatFrame writes from these two.
void AVIVideoStream::BuildPicture(char* data) {
    const int32_t active = m_linesPerField - m_topLines - m_bottomLines;
    if (m_fieldCount < 1 || m_fieldCount > 2 || m_width <= 0 || active <= 0) {
        BadGeometry("AVI frame geometry");
    }
    if (mp_dib == nullptr) +XError(kAVIErrNoVideoStream);
    DibLock lock(mp_dib);
    uint8_t* dib = lock.Pixels();
    // Runs before the three ways of building the picture, since each of them reads the converted
    // pixels from the same data.
    if (!m_ccirLevels)
        GrCCIRImage(reinterpret_cast<uint8_t*>(data), m_fieldCount * m_linesPerField, m_width,
                    4 * m_width, 1, 32);
    if (m_sizingMode == 2) {
        Centre(data, dib);
    } else if (m_bothFields && m_fieldCount == 2 && m_width == m_outputWidth &&
               2 * active == m_outputHeight) {
        MakeFrameFrom2Fields(reinterpret_cast<char*>(dib), data, m_fieldCount * m_linesPerField,
                             m_width, 4, 1, AVI_GetFieldAlignment(), AVI_GetFrameIsFieldOneTopped(),
                             m_fieldOrder ? 0 : 1, m_layout, static_cast<int16_t>(m_topLines),
                             static_cast<int16_t>(m_bottomLines));
        // Must come before the flip: with an even number of rows the flip moves row 0 to an odd
        // row, which would swap the fields' places.
        CheckAndChangeFieldOrder(AVI_GetFrameIsFieldOneTopped(), m_fieldOrder ? 0 : 1,
                                 reinterpret_cast<char*>(dib), active * m_fieldCount, m_width, 32);
        FlipRows(dib, m_outputHeight, 4 * m_outputWidth);
    } else {
        Scale(data, dib);
    }
    if (mp_compressor != nullptr) {
        const uint8_t* out = nullptr;
        const int32_t n = AVI_CompressFrame(mp_dib, mp_compressor, &out);
        // The bytes are copied so that a repeated frame needs no second compression. A zero or
        // negative count leaves the vector empty.
        m_lastCompressed.assign(out, out + std::max(n, 0));
    }
}

void AVIVideoStream::Write(const void* data, uint32_t size) {
    // When the size check answers false, the frame is dropped here without an error and the byte
    // count stays as it was.
    if (!mp_fileLocator->CheckSize(size)) return;
    if (mp_stream == nullptr) +XError(kAVIErrNoVideoStream);
    uint32_t bytesWritten = 0;
    AVI_WriteVideoStream(mp_stream, &m_frameIndex, 1, data, size, &bytesWritten);
    mp_fileLocator->AddBytesWritten(bytesWritten);
}

void AVIVideoStream::WriteFrame(char* data, uint32_t size) {
    if (data == nullptr) BadGeometry("AVI frame data");
    if (m_closed) +XError(kAVIErrNoVideoStream);
    // Cleared first, so that if building this frame raises, a later RepeatFrame writes nothing
    // instead of a half-built picture.
    m_haveLast = false;
    if (m_sourceCompression) {
        // The pointer is kept, not the bytes: the caller's buffer must stay valid for as long as
        // RepeatFrame may be called.
        mp_lastData = data;
        m_lastSize = size;
        m_haveLast = true;
        Write(data, size);
        return;
    }
    const size_t delivered =
        static_cast<size_t>(m_fieldCount) * m_linesPerField * 4 * static_cast<size_t>(m_width);
    // A size of 0 means unknown and skips the check. Two fields of 243 lines at width 720 need
    // 1,399,680 bytes.
    if (size != 0 && size < delivered) BadGeometry("AVI frame size");
    BuildPicture(data);
    m_haveLast = true;
    RepeatFrame();
}

void AVIVideoStream::RepeatFrame() {
    if (!m_haveLast) return;
    if (m_sourceCompression) {
        Write(mp_lastData, m_lastSize);
    } else if (mp_compressor != nullptr) {
        Write(m_lastCompressed.data(), static_cast<uint32_t>(m_lastCompressed.size()));
    } else {
        if (mp_dib == nullptr) +XError(kAVIErrNoVideoStream);
        DibLock lock(mp_dib);
        Write(lock.Pixels(), static_cast<uint32_t>(m_outputWidth) * m_outputHeight * 4);
    }
}

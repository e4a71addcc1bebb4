#pragma once

// The "DVPK" private aux writer of the 720p mux types: one pack list (source,
// source control, recording date and time moved on by the picture's time,
// time code) for every I picture, queued on the mux core's first private
// stream half a millisecond after the picture starts to go out.

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/HDVAux.h"
#include "tslib/Mpeg2Video.h"
#include "tslib/TSMuxCore.h"

namespace NS_ParseTS3 {

struct DVPKWriterConfig {
    uint32_t SourceWord;      // the mux passes 1
    uint32_t MuxType;         // 9-12
    const uint8_t* DateTime;  // day, month, year, hour, minute, second, DS flag; may be null
    C_TSMuxCore* Core;
    MPEG2SequenceInfo Sequence;
};

class C_DVPKAuxWriter {
public:
    // E_INVALIDARG for another mux type or a raster and rate without a format code.
    HRESULT Configure(const DVPKWriterConfig& config);
    // An I picture handed out by the video source: its list goes when the
    // core starts to send the unit.
    HRESULT OnIPicture(const uint8_t* data, uint32_t length, TSMuxUnit* unit,
                       uint64_t pictureNumber);
    // The unit's start callback (context: the writer).
    static void Emit(const uint8_t* data, uint32_t length, uint64_t time, void* context);
    // The core's answer to the queued list; E_FAIL when it cannot be written.
    HRESULT EmitAt(uint64_t time);
    // The list of the last I picture.
    bool BuildPackList(uint8_t* out, uint32_t capacity, uint32_t* written) const;
    uint32_t FormatCode() const { return m_formatCode; }

private:
    uint64_t m_pictureNumber = 0;
    uint8_t m_state = 0;  // 2 normal, 3 the I picture is a pulled-down progressive frame
    uint32_t m_formatCode = 0;
    DVPKWriterConfig m_config{};
    DVPKFields m_fields{};
    HRESULT m_lastEmit = S_OK;
};

}  // namespace NS_ParseTS3

#include "tslib/DVPKAuxWriter.h"

#include <cmath>

namespace NS_ParseTS3 {

namespace {

constexpr uint64_t kEmitDelay = 13500;  // 27 MHz: half a millisecond
constexpr uint32_t kPulledDown23976 = 2;

struct FormatRow {
    uint16_t width, height;
    uint64_t period;
    uint32_t code;
};
// Periods are in 27 MHz ticks, so 540000 is 50 Hz and 1126125 is 23.976 Hz. The raster alone does
// not decide: 1280x720 has five rows, told apart by period.
constexpr FormatRow kFormats[] = {
    {720, 576, 540000, 4},   {720, 480, 450450, 5},  {1280, 720, 450450, 7},
    {1280, 720, 540000, 6},  {1280, 720, 900900, 3}, {1280, 720, 1080000, 1},
    {1280, 720, 1126125, 2},
};

double SecondsPerFrame(uint32_t code) {
    switch (code) {
        case 1:
            return 0.04;
        case 2:
            return 1001.0 / 24000.0;
        case 3:
            return 1001.0 / 30000.0;
        case 4:
        case 6:
            return 0.02;
        case 5:
        case 7:
            return 1001.0 / 60000.0;
        default:
            return 0;
    }
}

}  // namespace

HRESULT C_DVPKAuxWriter::Configure(const DVPKWriterConfig& config) {
    if (config.MuxType < 9 || config.MuxType > 12) return E_INVALIDARG;
    const uint64_t period = GetFramePeriod27MHz(config.Sequence);
    uint32_t code = 0;
    for (const FormatRow& row : kFormats) {
        if (row.width == (config.Sequence.HorizontalSize & 0x3FFF) &&
            row.height == (config.Sequence.VerticalSize & 0x3FFF) && row.period == period) {
            code = row.code;
        }
    }
    if (code == 0) return E_INVALIDARG;
    DVPKFields f{};
    f.Flags = code == kPulledDown23976 ? 2 : 0;
    f.PackMask = 0x1F;
    f.SourceBytes[0] = uint8_t(config.SourceWord);
    f.SourceBytes[1] = uint8_t(config.SourceWord >> 8);
    f.SourceFlag = config.MuxType == 9 || config.MuxType == 12 ? 1 : 0;
    const uint8_t* d = config.DateTime;
    const bool valid = d && d[5] <= 59 && d[4] <= 59 && d[3] <= 23 && d[0] >= 1 && d[0] <= 31 &&
                       d[1] >= 1 && d[1] <= 12 && d[2] < 100;
    if (valid) {
        f.Date.DS = d[6];
        f.Date.TM = 0;
        f.Date.TimeZone = 0xFF;
        f.Date.Day = d[0];
        f.Date.Month = d[1];
        f.Date.Year = d[2];
        // Weekday works from the date, so day, month and year have to be filled in before this
        // call.
        f.Date.Weekday = Weekday(f.Date);
        f.Time.Frames = 0xFF;
        f.Time.Seconds = d[5];
        f.Time.Minutes = d[4];
        f.Time.Hours = d[3];
    } else {
        ClearDate(&f.Date);
        ClearTime(&f.Time);
    }
    // Members are set only after the checks have passed, so a refused configuration leaves the
    // previous one in force.
    m_fields = f;
    m_formatCode = code;
    m_pictureNumber = 0;
    m_state = 0;
    m_config = config;
    return S_OK;
}

HRESULT C_DVPKAuxWriter::OnIPicture(const uint8_t* data, uint32_t length, TSMuxUnit* unit,
                                    uint64_t pictureNumber) {
    if (!unit) return E_POINTER;
    m_pictureNumber = pictureNumber;
    m_state = 2;
    unit->Start = &C_DVPKAuxWriter::Emit;
    // The unit keeps a bare pointer to this writer, which therefore has to outlive the unit's
    // sending.
    unit->StartContext = this;
    if (m_formatCode == kPulledDown23976 && data && length > unit->PESHeaderLength) {
        VideoAUInfo info;
        info.Clear();
        const uint32_t header = unit->PESHeaderLength;
        constexpr uint32_t kRepeatedFrame =
            kPictureProgressiveFrame | kPictureRepeatFirstField | kPictureTopFieldFirst;
        if (info.Parse(data + header, length - header, nullptr, nullptr, nullptr) == S_OK &&
            (info.Picture.Flags & kPictureHasCodingExtension) &&
            (info.Picture.Flags & kRepeatedFrame) == kRepeatedFrame) {
            m_state = 3;
        }
    }
    return S_OK;
}

bool C_DVPKAuxWriter::BuildPackList(uint8_t* out, uint32_t capacity, uint32_t* written) const {
    DVPKFields f = m_fields;
    // Rounds to the nearest second: at 0.02 s a picture, number 24 (0.48 s) gives 0 and number 30
    // (0.6 s) gives 1.
    const uint32_t seconds =
        uint32_t(std::trunc(double(m_pictureNumber) * SecondsPerFrame(m_formatCode) + 0.5));
    AddSeconds(&f.Date, &f.Time, seconds);  // nothing when the date is not set
    if (m_formatCode == kPulledDown23976) {
        // Changes the local copy, so the configured fields stay the same for the next list.
        f.Flags = uint8_t(m_state == 3 ? f.Flags | 4 : f.Flags & ~4);
    }
    return WriteDVPKPackList(out, capacity, written, &f);
}

HRESULT C_DVPKAuxWriter::EmitAt(uint64_t time) {
    if (!m_config.Core) return E_POINTER;
    PrivatePESElement element;
    uint32_t written = 0;
    if (!BuildPackList(element.Payload, kTSPayloadBytes, &written)) return E_FAIL;
    element.DueTime = time + kEmitDelay;
    element.Length = uint8_t(written);
    element.Writer = 1;
    return m_config.Core->PushPrivatePES(1, element);
}

void C_DVPKAuxWriter::Emit(const uint8_t*, uint32_t, uint64_t time, void* context) {
    auto* writer = static_cast<C_DVPKAuxWriter*>(context);
    // The callback returns nothing, so the result is kept in the writer.
    if (writer) writer->m_lastEmit = writer->EmitAt(time);
}

}  // namespace NS_ParseTS3

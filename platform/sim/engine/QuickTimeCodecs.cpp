// The compression manager's QuickTime table: the four-chars of the
// compressions of the engine's table that movies carry, per video format.
// Long-GOP compressions go into same-as-source movies only; AVC long GOP into
// none.

#include <array>

#include "core/FourCC.h"
#include "engine/CompressionManagerQuery.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"

#include "Log.h"

using qelsim::engine::Log;

namespace {

// One four-char that movies carry for a compression. Where it depends on the standard, the
// compression has a row per format, as 160 has for NTSC and PAL.
struct QTCodecRow {
    uint32_t vcid;
    videoFormat_t videoFormat;  // kVideoFormat_None: any format the compression has
    uint32_t fourChar;
    bool reference;    // in reference movies
    bool passthrough;  // in same-as-source movies
};

constexpr auto N = kVideoFormat_NTSC;
constexpr auto P = kVideoFormat_PAL;
constexpr auto Any = kVideoFormat_None;

constexpr std::array kRows = {
    QTCodecRow{140, N, FourCC("dvc "), true, true},  QTCodecRow{141, P, FourCC("dvcp"), true, true},
    QTCodecRow{160, N, FourCC("mx5n"), true, true},  QTCodecRow{160, P, FourCC("mx5p"), true, true},
    QTCodecRow{161, N, FourCC("mx4n"), true, true},  QTCodecRow{161, P, FourCC("mx4p"), true, true},
    QTCodecRow{162, N, FourCC("mx3n"), true, true},  QTCodecRow{162, P, FourCC("mx3p"), true, true},
    QTCodecRow{2400, Any, FourCC("dvh5"), true, true}, QTCodecRow{2401, Any, FourCC("dvh6"), true, true},
    QTCodecRow{2402, Any, FourCC("dvhp"), true, true}, QTCodecRow{2403, Any, FourCC("dvhq"), true, true},
    QTCodecRow{4003, Any, FourCC("xdv3"), false, true}, QTCodecRow{4004, Any, FourCC("xdv2"), false, true},
    QTCodecRow{4043, Any, FourCC("xdvc"), false, true}, QTCodecRow{4044, Any, FourCC("xdvb"), false, true},
    QTCodecRow{4045, Any, FourCC("xdvd"), false, true}, QTCodecRow{4072, Any, FourCC("xdve"), false, true},
    QTCodecRow{4073, Any, FourCC("xd5b"), false, true}, QTCodecRow{4074, Any, FourCC("xd5c"), false, true},
    QTCodecRow{4075, Any, FourCC("xd5d"), false, true}, QTCodecRow{4076, Any, FourCC("xd5e"), false, true},
    QTCodecRow{4077, Any, FourCC("xd5f"), false, true}, QTCodecRow{4078, Any, FourCC("xd5a"), false, true},
    QTCodecRow{4079, Any, FourCC("xd59"), false, true}, QTCodecRow{1235, Any, FourCC("AVdn"), true, true},
    QTCodecRow{1236, Any, FourCC("AVdn"), true, true}, QTCodecRow{1237, Any, FourCC("AVdn"), true, true},
    QTCodecRow{1238, Any, FourCC("AVdn"), true, true}, QTCodecRow{1239, Any, FourCC("AVdn"), true, true},
};

// A dynamic compression answers as the legacy compression of its format.
uint32_t LegacyOf(uint32_t vcid) {
    // Ids that are not dynamic pass through unchanged. An invalid dynamic compression becomes 0,
    // which no row has, so its lookup fails like that of an unknown id.
    if (!KOVWrapper::IsVCIDDynamic(vcid)) return vcid;
    const KOVWrapper::DynamicCompression dc(vcid);
    return dc.IsValid() ? dc.GetLegacyVCID() : 0;
}

// Any context other than the reference one reads the passthrough flag.
bool InContext(const QTCodecRow& row, QuickTimeFourCharContext_t context) {
    return context == kQTFourCharContextReference ? row.reference : row.passthrough;
}

// The result points into the constant table, so it stays valid and nobody frees it. 4003 is found
// for passthrough but gives null for reference movies.
const QTCodecRow* FindRow(uint32_t vcid, videoFormat_t videoFormat,
                          QuickTimeFourCharContext_t context) {
    const uint32_t legacy = LegacyOf(vcid);
    for (const QTCodecRow& row : kRows) {
        if (row.vcid != legacy || !InContext(row, context)) continue;
        // None is a wildcard on both sides. A caller that passes it gets the first row of the
        // compression, so row order counts: 160 without a format gives the NTSC row, 160 with PAL
        // the second, and 160 with 1080i nothing.
        if (row.videoFormat == Any || videoFormat == Any || row.videoFormat == videoFormat) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// Asks without a video format, so true means that some format has a four-char. 140 is supported
// here, yet mapping it with PAL fails.
bool CompressionManagerQuery::vcIsSupportedForQuickTimeContext(
    uint32_t vcid, QuickTimeFourCharContext_t context) {
    const bool yes = FindRow(vcid, Any, context) != nullptr;
    Log("vcIsSupportedForQuickTimeContext(%u,%d)=%d", vcid, static_cast<int>(context), yes ? 1 : 0);
    return yes;
}

// The codec type plays no part in the lookup; it is logged and handed back as it came. Both output
// pointers may be null, and on failure neither target is written, so a caller that reads them
// regardless must set them first.
bool CompressionManagerQuery::vcMapToQuickTimeFourChar(uint32_t vcid, videoFormat_t videoFormat,
                                                       QuickTimeCodecType_t codecType,
                                                       QuickTimeFourCharContext_t context,
                                                       uint32_t* fourChar,
                                                       QuickTimeCodecType_t* codecTypeOut) {
    const QTCodecRow* row = FindRow(vcid, videoFormat, context);
    Log("vcMapToQuickTimeFourChar(%u,%d,%d,%d)=%d", vcid, static_cast<int>(videoFormat),
        static_cast<int>(codecType), static_cast<int>(context), row != nullptr ? 1 : 0);
    if (row == nullptr) return false;
    if (fourChar != nullptr) *fourChar = row->fourChar;
    if (codecTypeOut != nullptr) *codecTypeOut = codecType;
    return true;
}

// Each row of the table allows passthrough, so this context finds every compression that has a row
// at all, including the long-GOP ones that reference movies refuse.
bool vcHasQTCodec(uint32_t vcid) {
    const bool yes = FindRow(vcid, Any, kQTFourCharContextPassthrough) != nullptr;
    Log("vcHasQTCodec(%u)=%d", vcid, yes ? 1 : 0);
    return yes;
}

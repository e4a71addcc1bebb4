/*
 * Answers what a project type means in video format, scan, edit rate and raster. Format, scan,
 * rate and height come from one table indexed by the type, and a value outside it gives none,
 * false or zero. The current type is a separate atomic, back at its default after a reset; the
 * utility functions never read it but take the type as an argument.
 */
#include "engine/ProjectType.h"

#include <array>
#include <atomic>

#include "engine/ProjectGlobals.h"
#include "qelsim/ProjectType.h"
#include "qelsim/Sim.h"

namespace {

struct ProjectTypeRow {
    videoFormat_t videoFormat;
    bool progressive;
    int32_t rateNum;
    // It is 1 even in rows without a rate, so the edit rate there comes out as 0 / 1 = 0.0 and not
    // as a division by zero.
    int32_t rateDen;
    int32_t frameHeight;
};

// Indexed by the project type's value; 13, 14, 15 and 19 are unused values
// and 26 fixes neither rate nor raster.
constexpr std::array<ProjectTypeRow, 27> kRows{{
    {kVideoFormat_None, false, 0, 1, 0},             // 0
    {kVideoFormat_NTSC, true, 24000, 1001, 486},     // 1
    {kVideoFormat_NTSC, true, 24, 1, 486},           // 2
    {kVideoFormat_NTSC, false, 30000, 1001, 486},    // 3
    {kVideoFormat_PAL, true, 24, 1, 576},            // 4
    {kVideoFormat_PAL, true, 25, 1, 576},            // 5
    {kVideoFormat_PAL, false, 25, 1, 576},           // 6
    {kVideoFormat_720p, true, 24000, 1001, 720},     // 7
    {kVideoFormat_720p, true, 60000, 1001, 720},     // 8
    {kVideoFormat_1080p, true, 24000, 1001, 1080},   // 9
    {kVideoFormat_1080p, true, 24, 1, 1080},         // 10
    {kVideoFormat_1080i, false, 25, 1, 1080},        // 11
    {kVideoFormat_1080i, false, 30000, 1001, 1080},  // 12
    {kVideoFormat_None, false, 0, 1, 0},             // 13
    {kVideoFormat_None, false, 0, 1, 0},             // 14
    {kVideoFormat_None, false, 0, 1, 0},             // 15
    {kVideoFormat_1080p, true, 25, 1, 1080},         // 16
    {kVideoFormat_720p, true, 25, 1, 720},           // 17
    {kVideoFormat_720p, true, 30000, 1001, 720},     // 18
    {kVideoFormat_None, false, 0, 1, 0},             // 19
    {kVideoFormat_1080i, false, 25, 1, 1080},        // 20
    {kVideoFormat_1080i, false, 30000, 1001, 1080},  // 21
    {kVideoFormat_1080p, true, 30000, 1001, 1080},   // 22
    {kVideoFormat_720p, true, 50, 1, 720},           // 23
    {kVideoFormat_1080p, true, 50, 1, 1080},         // 24
    {kVideoFormat_1080p, true, 60000, 1001, 1080},   // 25
    {kVideoFormat_Other, false, 0, 1, 0},            // 26
}};

// Null below 0 and above 26. Unused values such as 13 do have a row, with format None and zeros,
// so a non-null result does not prove a usable type.
const ProjectTypeRow* Row(projType_t projType) {
    if (projType < 0 || static_cast<size_t>(projType) >= kRows.size()) return nullptr;
    return &kRows[static_cast<size_t>(projType)];
}

constexpr projType_t kDefaultProjType = kProjType_1080i_59_94;
std::atomic<projType_t> g_projType{kDefaultProjType};

const qelsim::ResetRegistrar g_reset([] { g_projType.store(kDefaultProjType); });

}  // namespace

projType_t Qel_gProjType() { return g_projType.load(); }

void qelsim::SetProjectType(projType_t projType) { g_projType.store(projType); }

// Sizes must match exactly, and the scan matters only at 1080 lines: 1440x1080 interlaced gives
// 1080i, while 720x486 gives NTSC either way. Anything else is Other, not None.
videoFormat_t GetCompatibleVideoFormat(int32_t width, int32_t height, bool progressive) {
    if (width == 720 && (height == 480 || height == 486)) return kVideoFormat_NTSC;
    if (width == 720 && height == 576) return kVideoFormat_PAL;
    if ((width == 1920 || width == 1440) && height == 1080) {
        return progressive ? kVideoFormat_1080p : kVideoFormat_1080i;
    }
    if (width == 1280 && height == 720) return kVideoFormat_720p;
    return kVideoFormat_Other;
}

namespace Qel_ProjectTypeUtils {

videoFormat_t ProjectTypeToVideoFormat(projType_t projType) {
    const ProjectTypeRow* row = Row(projType);
    return row ? row->videoFormat : kVideoFormat_None;
}

bool VideoFormatTypeIsSD(videoFormat_t videoFormat) {
    return videoFormat == kVideoFormat_NTSC || videoFormat == kVideoFormat_PAL;
}

// Not the opposite of the SD test: None and Other are neither.
bool VideoFormatTypeIsHD(videoFormat_t videoFormat) {
    return videoFormat == kVideoFormat_1080i || videoFormat == kVideoFormat_720p ||
           videoFormat == kVideoFormat_1080p;
}

bool ProjectTypeIsProgressive(projType_t projType) {
    const ProjectTypeRow* row = Row(projType);
    return row && row->progressive;
}

// The cast keeps the fraction: 30000 / 1001 gives about 29.97, where integer division would give
// 29.
double ProjectTypeGetEditRateDouble(projType_t projType) {
    const ProjectTypeRow* row = Row(projType);
    return row ? static_cast<double>(row->rateNum) / row->rateDen : 0.0;
}

// Half the frame height whatever the scan: 243 for NTSC, but also 540 for 1080p.
int32_t GetRasterFieldHeightFull(projType_t projType) {
    const ProjectTypeRow* row = Row(projType);
    return row ? row->frameHeight / 2 : 0;
}

// The custom type takes its width from the project's target format, as no table row fixes one. The
// second argument has no effect.
int32_t GetRasterWidthFull(projType_t projType, int32_t) {
    if (projType == kProjType_Custom) return Qel_gTargetFormat().rasterWidth;
    switch (ProjectTypeToVideoFormat(projType)) {
        case kVideoFormat_NTSC:
        case kVideoFormat_PAL:
            return 720;
        case kVideoFormat_720p:
            return 1280;
        case kVideoFormat_1080i:
        case kVideoFormat_1080p:
            return 1920;
        default:
            return 0;
    }
}

// 2 for the 23.976 and 24 frame types listed, 1 for the rest, including 25p types and values
// outside the table.
int32_t ProjectTypeToSourceFormat(projType_t projType) {
    switch (projType) {
        case kProjType_NTSC_23_976:
        case kProjType_NTSC_24:
        case kProjType_PAL_24:
        case kProjType_720p_23_976:
        case kProjType_1080p_23_976:
        case kProjType_1080p_24:
            return 2;
        default:
            return 1;
    }
}

}  // namespace Qel_ProjectTypeUtils

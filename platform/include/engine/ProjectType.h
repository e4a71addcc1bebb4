#pragma once

// The engine's project types and video formats, and the project-type queries
// the exporters ask. A project type fixes raster, rate and scan of a project;
// 26 is the one outside the fixed list, whose raster and rate come from the
// target format instead.

#include <cstdint>

enum projType_t : int32_t {
    kProjType_None = 0,
    kProjType_NTSC_23_976 = 1,
    kProjType_NTSC_24 = 2,
    kProjType_NTSC = 3,
    kProjType_PAL_24 = 4,
    kProjType_PAL_25P = 5,
    kProjType_PAL = 6,
    kProjType_720p_23_976 = 7,
    kProjType_720p_59_94 = 8,
    kProjType_1080p_23_976 = 9,
    kProjType_1080p_24 = 10,
    kProjType_1080i_50 = 11,
    kProjType_1080i_59_94 = 12,
    kProjType_1080p_25 = 16,
    kProjType_720p_25 = 17,
    kProjType_720p_29_97 = 18,
    kProjType_1080PsF_25 = 20,
    kProjType_1080PsF_29_97 = 21,
    kProjType_1080p_29_97 = 22,
    kProjType_720p_50 = 23,
    kProjType_1080p_50 = 24,
    kProjType_1080p_59_94 = 25,
    kProjType_Custom = 26,
};

enum videoFormat_t : int32_t {
    kVideoFormat_None = 0,
    kVideoFormat_NTSC = 1,
    kVideoFormat_PAL = 2,
    kVideoFormat_1080i = 3,
    kVideoFormat_720p = 4,
    kVideoFormat_1080p = 5,
    kVideoFormat_Other = 6,
};

// The current project's type.
projType_t Qel_gProjType();

// The video format of a frame raster: 720 wide by 480 or 486 lines NTSC, by
// 576 PAL, 1920 or 1440 by 1080 1080i or 1080p, 1280 by 720 720p; any other
// raster kVideoFormat_Other.
videoFormat_t GetCompatibleVideoFormat(int32_t width, int32_t height, bool progressive);

namespace Qel_ProjectTypeUtils {

// kVideoFormat_None for a value outside the list; kVideoFormat_Other for 26.
videoFormat_t ProjectTypeToVideoFormat(projType_t projType);
bool VideoFormatTypeIsSD(videoFormat_t videoFormat);
bool VideoFormatTypeIsHD(videoFormat_t videoFormat);
bool ProjectTypeIsProgressive(projType_t projType);
// Frames per second; 0 where the type fixes no rate (26, unused values).
double ProjectTypeGetEditRateDouble(projType_t projType);
// Lines of one field of the full raster: half the frame height, for
// progressive types as well (a progressive frame counts as two fields of the
// same lines), so twice this value is the frame height of every type.
int32_t GetRasterFieldHeightFull(projType_t projType);

}  // namespace Qel_ProjectTypeUtils

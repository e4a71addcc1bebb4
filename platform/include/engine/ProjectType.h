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
// Width of the project type's full raster (raster type 1): 720 for SD, 1280
// for 720p, 1920 for 1080 lines; the target format's raster width for 26; 0
// for a value outside the list. The stand-in has no thin rasters: every
// raster type answers the full width.
int32_t GetRasterWidthFull(projType_t projType, int32_t rasterType);
// The engine's source format of the project type: 2 for the 24-frame types
// (1, 2, 4, 7, 9, 10), 1 for every other value.
int32_t ProjectTypeToSourceFormat(projType_t projType);

}  // namespace Qel_ProjectTypeUtils

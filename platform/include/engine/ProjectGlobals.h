#pragma once

// The current project's globals: its target format (rate, raster, video
// format), source format and stereoscopic format. The project type is
// Qel_gProjType (engine/ProjectType.h).

#include <atomic>
#include <cstdint>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"

namespace Stereoscopic {
enum SSProjectFormat_e : int32_t {
    kSSProjectFormatNone = 0,  // a 2D project
    kSSProjectFormatLeftEye = 2,
    kSSProjectFormatRightEye = 3,
    kSSProjectFormatDualStream = 7,  // two outputs, one per eye
};
}  // namespace Stereoscopic

// The project's target format.
class QelTargetFormat {
public:
    struct TargetRate {
        // The exact form of a target format's true rate (29.97002997 gives 29.97).
        static ExactEditRate_t GetExactRateFromTrueRate(double trueRate);
    };

    double trueRate = 30000.0 / 1001.0;  // edit units per second
    int32_t rasterWidth = 1920;
    int32_t rasterHeight = 1080;
    int32_t formatKind = 0;  // 1: a 720p raster
    int32_t scanKind = 0;    // 1 progressive, 2 interlaced; 0 not said
    videoFormat_t videoFormat = kVideoFormat_1080i;
    int32_t yuvColorSpace = 1;  // 1 Rec. 709, 0 Rec. 601
    // The colour pipeline (1: ACES, 0: none) and the working colour space it
    // names (engine/ExportMetadata.h).
    int32_t colorPipeline = 0;
    int32_t colorSpaceId = 0;
};

const QelTargetFormat& Qel_gTargetFormat();
videoFormat_t Qel_gVideoFormat();
int32_t Qel_gSourceFormat();
int32_t Qel_gRasterWidth();
Stereoscopic::SSProjectFormat_e Qel_gStereoscopic();

// Set by the engine when the display resolution changes during a play.
extern std::atomic<bool> Qel_gDisplayResolutionChanged;

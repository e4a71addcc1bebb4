// The raster of the engine's resolution-independent compressions, from the
// project's target format.

#include "RasterFreeCompressions.h"

#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"

namespace qelsim::engine {

std::optional<RasterFreePicture> RasterFreePictureOf(uint32_t vcid, videoFormat_t videoFormat) {
    if (!vcIsNerovaHD(vcid)) return std::nullopt;
    const QelTargetFormat& target = Qel_gTargetFormat();
    // Only these three formats override the project's scan; even NTSC or PAL is replaced by the
    // target's format.
    if (videoFormat != kVideoFormat_1080i && videoFormat != kVideoFormat_1080p &&
        videoFormat != kVideoFormat_720p) {
        videoFormat = target.videoFormat;
    }
    RasterFreePicture p;
    p.width = static_cast<int16_t>(target.rasterWidth);
    // With two fields, a raster 1081 lines high becomes 1080, since 1081 / 2 * 2 drops the odd
    // line.
    p.fields = videoFormat == kVideoFormat_1080i ? 2 : 1;
    // An interlaced raster keeps whole fields.
    p.frameHeight = static_cast<int16_t>(target.rasterHeight / p.fields * p.fields);
    // Only an exact 4:3 raster gives 1: 1440x1080 does, as both products are 4320, while 1920x1080
    // gives 2.
    p.displayValue = target.rasterWidth * 3 == target.rasterHeight * 4 ? 1 : 2;
    return p;
}

void FieldRasterOf(uint32_t vcid, videoFormat_t videoFormat, bool stored, int16_t* width,
                   int16_t* fieldHeight) {
    // This picture has a single raster, so `stored` makes no difference on this path.
    if (const auto p = RasterFreePictureOf(vcid, videoFormat)) {
        if (width != nullptr) *width = p->width;
        if (fieldHeight != nullptr) *fieldHeight = int16_t(p->frameHeight / p->fields);
        return;
    }
    const VCInfo* info = VCInfo::Get(vcid, videoFormat);
    int16_t w = 0;
    int16_t h = 0;
    // Without a table entry both sizes stay 0, and vcNumFields is not asked.
    if (info != nullptr) {
        w = int16_t(stored ? info->GetStoredWidth() : info->GetDisplayWidth());
        h = int16_t((stored ? info->GetStoredHeight() : info->GetDisplayHeight()) /
                    vcNumFields(vcid));
    }
    if (width != nullptr) *width = w;
    if (fieldHeight != nullptr) *fieldHeight = h;
}

}  // namespace qelsim::engine

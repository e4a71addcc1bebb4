// The stored raster of a compression's fields.

#include "engine/VCImageSize.h"
#include "engine/VCInfo.h"

#include "RasterFreeCompressions.h"

void vcCorrectedStoredSize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width,
                           int16_t* fieldHeight) {
    if (const auto p = qelsim::engine::RasterFreePictureOf(vcid, videoFormat)) {
        if (width != nullptr) *width = p->width;
        if (fieldHeight != nullptr) *fieldHeight = int16_t(p->frameHeight / p->fields);
        return;
    }
    const VCInfo* info = VCInfo::Get(vcid, videoFormat);
    const int16_t w = info ? int16_t(info->GetStoredWidth()) : 0;
    const int16_t h = info ? int16_t(info->GetStoredHeight() / vcNumFields(vcid)) : 0;
    if (width != nullptr) *width = w;
    if (fieldHeight != nullptr) *fieldHeight = h;
}

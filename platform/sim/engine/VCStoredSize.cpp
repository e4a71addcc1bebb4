// The stored raster of a compression's fields.

#include "engine/VCImageSize.h"
#include "engine/VCInfo.h"

void vcCorrectedStoredSize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width,
                           int16_t* fieldHeight) {
    const VCInfo* info = VCInfo::Get(vcid, videoFormat);
    const int16_t w = info ? int16_t(info->GetStoredWidth()) : 0;
    const int16_t h = info ? int16_t(info->GetStoredHeight() / vcNumFields(vcid)) : 0;
    if (width != nullptr) *width = w;
    if (fieldHeight != nullptr) *fieldHeight = h;
}

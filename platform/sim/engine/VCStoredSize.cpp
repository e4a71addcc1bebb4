// The stored raster of a compression's fields.

#include "engine/VCImageSize.h"

#include "RasterFreeCompressions.h"

void vcCorrectedStoredSize(uint32_t vcid, videoFormat_t videoFormat, int16_t* width,
                           int16_t* fieldHeight) {
    qelsim::engine::FieldRasterOf(vcid, videoFormat, true, width, fieldHeight);
}

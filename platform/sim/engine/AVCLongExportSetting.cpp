// The engine's AVC long-GOP export setting.

#include "engine/AVCLongExportSetting.h"

#include "qelsim/MediaStream.h"

int16_t AVCLongExportSetting::GetDestWidth() const { return qelsim::CodedRasterOf(*this).width; }
int16_t AVCLongExportSetting::GetDestHeight() const { return qelsim::CodedRasterOf(*this).height; }
int16_t AVCLongExportSetting::GetFieldOrder() const {
    return qelsim::CodedRasterOf(*this).fieldOrder;
}

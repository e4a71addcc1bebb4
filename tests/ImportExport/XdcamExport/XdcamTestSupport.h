#pragma once

// Project set-up and toolkit switches shared by the XDCAM setting tests.

#include <cstdint>

#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/ProjectType.h"

#include "ImportExport/XdcamExport/XdcamVCIDs.h"

namespace xdcamtest {

inline constexpr const char* kEncodeToggle = "/Varnholt/XDCAMEncodeEnabled";
inline constexpr const char* kDeviceToggle = "/Tessary/XDCAMExportToDeviceCTEnabled";

// A current project of this type: its video format and a raster width.
inline void SetProject(projType_t projType, int32_t rasterWidth = 1920) {
    qelsim::SetProjectType(projType);
    QelTargetFormat format;
    format.videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(projType);
    format.rasterWidth = rasterWidth;
    qelsim::SetTargetFormat(format);
}

inline void SetToolkit(bool encode, bool device) {
    qelsim::SetToggle(kEncodeToggle, encode);
    qelsim::SetToggle(kDeviceToggle, device);
}

// The dynamic VCID of an XDCAM HD legacy VCID.
inline uint32_t Dynamic(uint32_t legacy) { return LegacyToDynamicVCID(legacy); }

}  // namespace xdcamtest

#pragma once

// The XDCAM compressions behind XdcamExportSetting: the switch of the
// codec-toolkit path, the dynamic VCIDs forged from the XDCAM presets, the
// maps between legacy and dynamic VCIDs, the default GOP lengths and the
// per-compression answers that the format queries share.
//
// The dynamic VCID list and the two maps are built once per process, at
// first use, and only read afterwards; a build that fails (a KOVException or
// an int32_t result of the codec toolkit, passed on to the caller) is tried
// again at the next use.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/ProjectType.h"
#include "kov/KOVWrapper.h"

// On when "/Varnholt/XDCAMEncodeEnabled" is on and then also
// "/Tessary/XDCAMExportToDeviceCTEnabled" (read only when the first is on).
// Both are read at every call.
bool IsXdcamCodecToolkitEncodeEnabled();

// The compression's aspect ratio (1 = 4:3, 2 = 16:9) in the video format; 0
// when the toolkit and the engine do not know it.
uint32_t GetAspectRatioOfVCID(uint32_t vcid, videoFormat_t videoFormat);

// Scan, frame rate (rounded to whole frames) and display height of the
// compression match the project type.
bool IsVCIDCompatibleWithProject(uint32_t vcid, projType_t projType, videoFormat_t videoFormat);

// (minimum, maximum) GOP length of a legacy VCID from the default GOP table;
// both 0 when it is not there.
std::pair<uint16_t, uint16_t> GetDefaultGopSize(uint32_t legacyVcid);

// A VCID forged from the compression's preset with its raster, scan and rate
// and these GOP limits; 0 when the toolkit forges none.
uint32_t ForgeVCIDWithGopLimits(const KOVWrapper::DynamicCompression& dc, uint32_t minGop,
                                uint32_t maxGop);

// One VCID per combination of the preset's permitted values of "interlaced",
// "image_height", "image_width" and "frame_rate", in key and value order.
std::vector<uint32_t> ForgeXdcamVCID(const std::string& presetPath);

// The dynamic VCIDs of the XDCAM HD presets, in preset order.
const std::vector<uint32_t>& GetXdcamDynamicVCIDs();

// Fills the map from the dynamic VCID list: legacy -> dynamic (direction 1)
// or dynamic -> legacy (direction 0).
void BuildVCIDMap(std::map<uint32_t, uint32_t>& map, int direction);

// A dynamic VCID unchanged; a legacy VCID's dynamic form, or itself.
uint32_t LegacyToDynamicVCID(uint32_t vcid);
// A legacy VCID unchanged; a dynamic VCID's legacy form, or itself.
uint32_t DynamicToLegacyVCID(uint32_t vcid);

#pragma once

// Test control of what the engine stand-in knows about the media behind a
// sequence beyond the mobs themselves: which file holds the media of an id
// (the media stream manager) and the media creation settings.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <string>

#include "engine/AComposition.h"
#include "engine/ProjectType.h"

namespace qelsim {

// The media stream manager answers `hostPath` for the media of `mediaID`
// (reset: it knows none).
void SetMediaFilePath(const MobID_t& mediaID, const std::string& hostPath);

// The media creation setting of rendered media (kMediaCreationRender; reset:
// DV 25 4:2:0, 141, PAL) and whether the host has installed the interface
// (QELCallbackGlobals::gMediaCreationSettingInterfaceP; reset: installed).
void SetRenderResolution(uint32_t compressionId, videoFormat_t videoFormat);
void SetMediaCreationSettingInstalled(bool installed);

}  // namespace qelsim

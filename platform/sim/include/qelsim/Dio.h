#pragma once

// Control of the digital-I/O device manager's stand-in (dio/DIODeviceManager.h)
// and of the host's state interface (engine/ZQStateInterface.h). Reset before
// every test: no device, hardware not released for sharing, host flag 0.
//
// The device's calls are logged as the component "dio": "ReleaseHardware",
// "ReacquireHardware" (argument: the timeout).

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

namespace qelsim {

inline constexpr const char* kDioComponent = "dio";

// Whether DIODeviceManager::Get answers a device, and what
// Flumex::HWCaps::GetReleasesHWForSharing answers.
void SetDioHardware(bool present, bool releasesForSharing);
// The answer of the installed state interface's QueryHostFlag.
void SetZQHostFlag(int32_t flag);

}  // namespace qelsim

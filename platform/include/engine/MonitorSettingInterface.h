#pragma once

// The host's monitor-setting interface, which the engine reaches through
// QELCallbackGlobals: exports tell it while they run (the monitor then stops
// following the play) and read the project's stereoscopic format from it.
// Null until the host installs one; callers check it before use.

#include "engine/ProjectGlobals.h"

class Qel_MonitorSettingInterface {
public:
    virtual ~Qel_MonitorSettingInterface() = default;                            // 0
    virtual Stereoscopic::SSProjectFormat_e GetStereoscopicProjectFormat() = 0;  // 1
    virtual void Reserved2() {}                                                  // 2
    virtual void Reserved3() {}                                                  // 3
    virtual void Reserved4() {}                                                  // 4
    virtual void Reserved5() {}                                                  // 5
    virtual void Reserved6() {}                                                  // 6
    virtual void SetExportInProgress(bool exporting) = 0;                        // 7
};

namespace QELCallbackGlobals {
// Set and cleared by the host on its thread.
extern Qel_MonitorSettingInterface* gMonitorSettingInterfaceP;
}  // namespace QELCallbackGlobals

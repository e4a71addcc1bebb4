/*
 * Gathers the settings that the simulator's setters write and the engine's functions read into one
 * struct, reached through a single accessor.
 */
#pragma once

// The engine stand-in's process-wide state, reset before every test.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/AClaimant.h"
#include "engine/AMediaDesc.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"

namespace qelsim::engine {

// The initializers hold until the first reset, which assigns the same defaults again in
// EngineState.cpp.
struct EngineState {
    QelTargetFormat targetFormat;
    int32_t sourceFormat = 1;
    Stereoscopic::SSProjectFormat_e stereoscopic = Stereoscopic::kSSProjectFormatNone;
    // Compared by address; a number above zero makes the media count as offline.
    std::map<const AMediaDesc*, int32_t> offlineWalks;
    PlayCapabilities capabilities = DefaultPlayCapabilities();
    int32_t stallLimit = 1000;
    bool videoClaimAvailable = true;
    bool autoDumpOnExport = false;
    VDM3_GlobalMisc globalMisc;
    std::string masterFaderRefusal;
    bool mixdownWriterUnavailable = false;
    int32_t skippedANCFrame = -1;
    int32_t playFrameLimit = -1;
    audioVitals_t rawAudioVitals = DefaultRawAudioVitals();
};

EngineState& State();

}  // namespace qelsim::engine

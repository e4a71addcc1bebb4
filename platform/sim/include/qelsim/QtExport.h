#pragma once

// Control of the engine's queries of the QuickTime movie export
// (engine/QTExportQueries.h). Reset before every test: no option flags.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

namespace qelsim {

// The audio mixer master's option flags (kADMCUseExportRate, ...).
void SetADMCOptionFlags(uint32_t flags);

}  // namespace qelsim

#pragma once

// Test control of the current project type (Qel_gProjType). Reset gives
// kProjType_1080i_59_94.

#include "StandIn.h"  // a stand-in header: not for module code

#include "engine/ProjectType.h"

namespace qelsim {

void SetProjectType(projType_t projType);

}  // namespace qelsim

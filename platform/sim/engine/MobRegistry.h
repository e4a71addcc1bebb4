#pragma once

// The engine stand-in's registry of mobs by id, kept by the mobs themselves.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include "engine/AComposition.h"

namespace qelsim::engine {

void RegisterMob(AComposition* mob);
void UnregisterMob(AComposition* mob);

}  // namespace qelsim::engine

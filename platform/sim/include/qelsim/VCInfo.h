#pragma once

// Test control of the engine's compression table: which compressions count as
// installed (vcAvailable). Reset makes every compression of the table
// available.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>

namespace qelsim {

void SetCompressionAvailable(uint32_t vcid, bool available);

}  // namespace qelsim

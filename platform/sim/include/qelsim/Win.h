#pragma once

// Control of the Windows shims (win/*.h). Every setting here returns to its
// default at qelsim::ResetAll. The clock is in qelsim/Clock.h.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>

namespace qelsim {

// Overrides IsProcessorFeaturePresent for one feature (for example false for
// PF_XMMI64_INSTRUCTIONS_AVAILABLE to force the code paths without SSE2);
// nullopt returns it to the processor's answer.
void SetProcessorFeature(uint32_t feature, std::optional<bool> present);

// Makes CoCreateGuid deterministic: from now on it draws from a generator
// seeded with the value, the same sequence on every machine. Reset returns to
// random GUIDs.
void SetGuidSeed(uint64_t seed);

// The nth BSTR allocation from now (1: the next) fails, as without memory;
// 0 cancels. (The fault plan's "win" "SysAllocString", only from now.)
void FailBstrAllocation(uint32_t nth);

// Event, thread and heap handles not yet closed or destroyed.
size_t OpenHandleCount();

}  // namespace qelsim

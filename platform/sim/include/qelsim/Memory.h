#pragma once

// Test control of the core library's memory blocks.

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstddef>

namespace qelsim {

// The n-th NvNewPtr call (1-based, since the last reset) answers null. 0: none.
// (The fault plan's "core" "NvNewPtr", counted since the reset.)
void FailAllocationAt(int n);
// NvNewPtr calls since the last reset.
int AllocationCount();
// Blocks of NvNewPtr not yet disposed of (all of the process's).
size_t LiveAllocations();

}  // namespace qelsim

// Disposing of a block that NvNewPtr did not give (or gave and got back) is
// reported as a fault and the block is left alone.

/*
 * Joins the memory block and handle counts, the registered counters and the engine object counts
 * into one list, in that order.
 */
#include "qelsim/Sim.h"

#include "qelsim/Memory.h"
#include "qelsim/Win.h"
#include "sim/Kit.h"

namespace qelsim {

std::vector<LiveCount> LiveCounts() {
  std::vector<LiveCount> out = {
      {"memory blocks", int64_t(LiveAllocations())},
      {"handles", int64_t(OpenHandleCount())},
  };
  for (const LiveCount& c : detail::RegisteredLiveCounts()) out.push_back(c);
  for (const LiveCount& c : detail::EngineObjectCounts()) out.push_back(c);
  return out;
}

}  // namespace qelsim

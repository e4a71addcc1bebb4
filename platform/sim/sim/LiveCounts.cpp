#include "qelsim/Sim.h"

#include "qelsim/FileMgr.h"
#include "qelsim/Kov.h"
#include "qelsim/Memory.h"
#include "qelsim/Nux.h"
#include "qelsim/Win.h"

namespace qelsim {

std::vector<LiveCount> LiveCounts() {
  return {
      {"memory blocks", int64_t(LiveAllocations())},
      {"handles", int64_t(OpenHandleCount())},
      {"component objects", int64_t(NuxLiveObjects())},
      {"codec-toolkit nodes", int64_t(LiveCTNodes())},
      {"file managers", int64_t(LiveFileMgrs())},
  };
}

}  // namespace qelsim

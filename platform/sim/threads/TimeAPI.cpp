/*
 * Reads winsim's microsecond clock; milliseconds are cut, not rounded, so 1999 gives 1.
 */
#include "threads/TimeAPI.h"

#include "win/SimClock.h"

namespace Threads {

int64_t TimeAPI::Now() { return static_cast<int64_t>(winsim::NowMicros()); }
int64_t TimeAPI::NowMilliseconds() { return Now() / 1000; }

}  // namespace Threads

#pragma once

// The threads library's clock and its convention for time-outs.
//
// Time-outs (Sema::Decrement, WaitForThreadMessageXError) are 32-bit: a
// negative value waits at most that many microseconds, a positive one at most
// that many milliseconds, 0 does not wait, kWaitForever waits without limit.
// Timed waits run on the stand-in clock, which tests may speed up
// (qelsim/Clock.h).

#include <cstdint>

namespace Threads {

constexpr int32_t kWaitForever = INT32_MAX;

class TimeAPI {
public:
    // A monotonic clock, the same that GetTickCount answers in milliseconds.
    static int64_t Now();  // microseconds
    static int64_t NowMilliseconds();
};

}  // namespace Threads

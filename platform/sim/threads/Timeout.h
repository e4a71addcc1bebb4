#pragma once

// The threads library's 32-bit time-outs (threads/TimeAPI.h) in microseconds
// for winsim::WaitFor: nullopt without limit. Internal to the stand-in layer.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <optional>

#include "threads/TimeAPI.h"

namespace threadsim {

inline std::optional<uint64_t> TimeoutMicros(int32_t timeout) {
    if (timeout == Threads::kWaitForever) return std::nullopt;
    if (timeout < 0) return static_cast<uint64_t>(-static_cast<int64_t>(timeout));
    return static_cast<uint64_t>(timeout) * 1000;
}

}  // namespace threadsim

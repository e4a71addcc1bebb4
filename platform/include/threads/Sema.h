#pragma once

// A counting semaphore. It starts empty: a Decrement waits until an Increment
// makes a count available, or its time-out runs out. Callers with nothing to
// wait for use a timed Decrement of a fresh semaphore as a pause, for example
// Sema(nullptr, 1).Decrement("Sleeping", -2000000) for two seconds.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "threads/TimeAPI.h"

namespace Threads {

class Sema {
public:
    // maxCount bounds the available count (at least 1).
    explicit Sema(const char* name = nullptr, int32_t maxCount = 1);
    Sema(const Sema&) = delete;
    Sema& operator=(const Sema&) = delete;

    // Makes one count available; false (and no change) at the maximum.
    bool Increment();

    // Takes one count, waiting at most timeout (see threads/TimeAPI.h); false
    // when the time-out ran out first. The label names the wait for
    // diagnostics only.
    bool Decrement(const char* label = nullptr, int32_t timeout = kWaitForever);

    int32_t GetCount();
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    int32_t m_maxCount;
    int32_t m_count = 0;
    std::mutex m_mutex;
    std::condition_variable m_available;
};

}  // namespace Threads

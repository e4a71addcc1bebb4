/*
 * A counting semaphore that starts from its count, raises it up to a maximum and waits on a
 * condition variable to lower it.
 */
#include "threads/Sema.h"

#include "threads/Timeout.h"
#include "win/SimClock.h"

namespace Threads {

Sema::Sema(const char* name, int32_t maxCount)
    : m_name(name != nullptr ? name : ""), m_maxCount(maxCount < 1 ? 1 : maxCount) {}

bool Sema::Increment() {
    std::lock_guard lock(m_mutex);
    // At the maximum the call fails at once instead of waiting.
    if (m_count >= m_maxCount) return false;
    ++m_count;
    m_available.notify_one();
    return true;
}

bool Sema::Decrement(const char*, int32_t timeout) {
    const auto micros = threadsim::TimeoutMicros(timeout);
    // Records the time-out asked for, even if a unit is ready at once. Zero and unlimited waits
    // are not recorded.
    if (micros && *micros > 0) winsim::RecordSemaPause(static_cast<int64_t>(*micros));
    std::unique_lock lock(m_mutex);
    if (!winsim::WaitFor(m_available, lock, micros, [this] { return m_count > 0; })) return false;
    --m_count;
    return true;
}

int32_t Sema::GetCount() {
    std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace Threads

#pragma once

// A 32-bit counter that several threads change and read without a lock.

#include <atomic>
#include <cstdint>

namespace Threads {

class ThreadSafeLong {
public:
    explicit ThreadSafeLong(int32_t value = 0) : m_value(value) {}
    ThreadSafeLong(const ThreadSafeLong&) = delete;
    ThreadSafeLong& operator=(const ThreadSafeLong&) = delete;

    // Both answer the new value.
    int32_t Increment() { return m_value.fetch_add(1) + 1; }
    int32_t Decrement() { return m_value.fetch_sub(1) - 1; }

    int32_t Get() const { return m_value.load(); }
    void Set(int32_t value) { m_value.store(value); }

private:
    std::atomic<int32_t> m_value;
};

}  // namespace Threads
